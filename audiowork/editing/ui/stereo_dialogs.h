#pragma once
// "Merge Two Mono Audio Tracks to Stereo" and "Split Stereo Track To 2 Mono
// Tracks": the three track numbers of each, checked on OK, then the copy.
#include "core/ui/vx_form.h"

class QLabel;
class QLineEdit;

namespace vx {

class TStereoTracksForm : public TVXForm {
  Q_OBJECT
 public:
  QLabel *Label1, *Label2, *Label3;
  QLineEdit *Edit1, *Edit2, *Edit3;

 protected:
  explicit TStereoTracksForm(QWidget* owner);
  // A track number 1..48 of an edit; false (edit selected) when invalid.
  bool ReadTrack(QLineEdit* edit, int32_t& track);
  // Shows an error box and selects the edit's text.
  void Refuse(QLineEdit* edit, const std::string& text);
};

class TMergeMonoAudioTracksToStereo : public TStereoTracksForm {
  Q_OBJECT
 public:
  explicit TMergeMonoAudioTracksToStereo(QWidget* owner);
  void accept() override;
};

class TSplitStereoToMono : public TStereoTracksForm {
  Q_OBJECT
 public:
  explicit TSplitStereoToMono(QWidget* owner);
  void accept() override;
};

// Track > Merge 2 Mono Audio Tracks to Stereo / Split a Stereo Track Into 2
// Mono Tracks: the dialog, and on OK the copy.
void ShowMergeToStereoDialog();
void ShowSplitStereoDialog();

}  // namespace vx
