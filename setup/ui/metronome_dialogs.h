#pragma once
// The "Metronome" dialog (when the metronome sounds, its click, the four-beat
// pattern and presets, the count-in) and its "Write Metronome Track" dialog.
#include <array>
#include <string>

#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vx {

class TMETRONOME : public TVXForm {
  Q_OBJECT
 public:
  explicit TMETRONOME(QWidget* owner);
  QCheckBox* Recording;
  QCheckBox* PlayBack;
  QLineEdit* EditID103;  // count-in bars
  QLineEdit* EditID104;  // channel
  QLineEdit* EditID105;  // key
  QLineEdit* EditID106;  // velocity
  QLineEdit* EditID107;  // duration
  QLineEdit* EditID108;  // port
  std::array<QComboBox*, 4> BeatCombo{};   // ComboBox1..4
  std::array<QLineEdit*, 4> BeatEdit{};    // Edit1..4
  QCheckBox* CheckBox1;  // repeat pattern
  QCheckBox* CheckBox2;  // 3 beat pattern
  QCheckBox* AllowCountInCheckBox;
  QCheckBox* ShutsOffCheckBox;
  QCheckBox* SilentCountinCheckBOx;
  QCheckBox* PermanentCheckBox;
  QPushButton* Button1;  // presets
  QPushButton* Button2;
  QPushButton* Button3;  // Write to Track...
  QPushButton* Button4;
  QPushButton* Button5;

  // The OK steps; false when a field was refused (the dialog stays open).
  bool StoreSettings();
  void accept() override;

 private:
  void ShowPattern();
};

class TFillWithMetronome : public TVXForm {
  Q_OBJECT
 public:
  explicit TFillWithMetronome(QWidget* owner);
  QLineEdit* MemoID102;  // track
  QLineEdit* MemoID103;  // from bar
  QLineEdit* MemoID104;  // thru bar
  void accept() override;
};

// Modal; on OK the song counts as changed.
bool ShowMetronomeDialog();
// One item of a beat's note list: "36: C2 - Bass Drum 1" (drum names for 27..87).
std::string MetronomeBeatItem(int note);

}  // namespace vx
