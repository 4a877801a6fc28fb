#pragma once
// The "Time Stretch and Pitch Shift" dialog and its command, and the
// start-up step that connects the time stretch to the converter, the tempo
// commands and the key change.
#include <cstdint>

#include "editing/ui/transform_dialogs.h"

class QComboBox;
class QPlainTextEdit;

namespace vx {

class TTimeStretchDialog : public TStretchBoxesForm {
  Q_OBJECT
 public:
  explicit TTimeStretchDialog(QWidget* owner);
  QCheckBox* PitchShiftEnabledCheckBox = nullptr;
  QLineEdit* SemitonesSpinEdit = nullptr;
  QLineEdit* CentsSpinEdit = nullptr;
  QCheckBox* TimeStretchEnabledCheckbox = nullptr;
  QComboBox* Qualitycombo = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  void accept() override;
  // Cancel keeps the switches and amounts for the next showing too, when the
  // range reads well; the range itself is not applied.
  void reject() override;

 protected:
  int BasisOnLeaving(const QLineEdit* edit) const override;

 private:
  // Reads the range and the boxes into the remembered settings.
  bool StoreSettings();
};

// Track 0: the selected tracks; else that track. Refuses MIDI tracks and an
// empty selection, stops playback, asks, then stretches.
void RunTimeStretchDialog(int32_t track);

// A tempo change that stretches the audio (StretchWholeSongAudio) with the
// options' quality.
void StretchSongAudio(double ratio);

// Connects the converter run and the key change's audio transposition.
// Called once by the program's start-up.
void InstallTimeStretch();

}  // namespace vx
