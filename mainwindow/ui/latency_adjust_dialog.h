#pragma once
// The Soft Synth Latency Adjust dialog: loops a test song whose MIDI notes
// sound a fifth above its audio notes while the user turns the latency until
// both sound together; the value becomes the visual and the audio delay.
#include <cstdint>

#include "core/ui/vx_form.h"

class QPushButton;
class QSpinBox;

namespace vx {

class TMainForm;

class TLatencyAdjustDlg : public TVXForm {
  Q_OBJECT
 public:
  explicit TLatencyAdjustDlg(TMainForm* mainForm);
  QSpinBox* SpinEdit1;
  QPushButton* Button1;  // Start
  QPushButton* Button2;  // Stop
  QPushButton* Button3;  // Close
  QPushButton* Button4;  // Help
  uint8_t TempLoopType = 0;
  bool TempLoop = false;

  void Button1Click();
  void done(int result) override;

 private:
  TMainForm* main_;
  bool restored_ = false;
};

// The test song's path in the program folder.
std::string LatencyAdjustSongPath();
// Modal, without an owner.
void ShowLatencyAdjust();

}  // namespace vx
