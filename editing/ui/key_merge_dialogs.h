#pragma once
#include <cstdint>
// The "Key Signature" dialog (the song's key, with transposition of the music
// by the key change) and the "Merge Tracks" dialog, with their commands.
#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace vx {

class TKEY : public TVXForm {
  Q_OBJECT
 public:
  explicit TKEY(QWidget* owner);
  QComboBox* ComboBoxID105;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QRadioButton* RadioButton3;
  QRadioButton* RadioButton4;
  QLineEdit* MemoID101;
  QCheckBox* CheckBox1;
  // The key chosen (-7..7).
  int ChosenKey() const;
  void accept() override;
};

class TMergeTracks : public TVXForm {
  Q_OBJECT
 public:
  explicit TMergeTracks(QWidget* owner);
  QLineEdit* MemoID101;  // source tracks as track-range text
  QLineEdit* MemoID102;
  QLineEdit* MemoID103;  // destination track
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox4;
  void accept() override;
};

// Options > Key Signature: OK sets the song's key and, when the tonic
// changes and a transposition mode is chosen, transposes the music under one
// undo level "(Transpose)".
void RunKeySignatureDialog();
// Track > Merge: the chosen tracks' events copied into a blank track; audio
// tracks among them, or "Always merge to audio", give a rendered mix instead.
void RunMergeTracksDialog();
// The chosen tracks (MergeSourceTracks) rendered by the mixdown alone and
// imported into dest as one stereo region from tick 0 (mono with "Merge
// audio to mono"), under one undo level; false with message 1586 when the
// render or the import fails.
bool MergeTracksToAudio(int32_t dest);

}  // namespace vx
