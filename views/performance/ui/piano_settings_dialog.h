#pragma once
// The Piano Settings dialog: which notes reach the main window's keyboard
// (the current track, or all but the drum channel), the drum channel, and
// the sizeable keyboard's mode, height, octaves, key text and track colours.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/ui/vx_form.h"

namespace vx {

// Option bytes of the on-screen keyboard in the main options.
namespace PianoOpt {
constexpr uint32_t PianoOctaves = 453;
constexpr uint32_t PianoHeight = 454;  // 32-bit
constexpr uint32_t PianoKeyText = 1462;
constexpr uint32_t PianoColorsByTrack = 1499;
constexpr uint32_t MiniPiano = 18139;
}  // namespace PianoOpt

class TPIANOSETTINGS : public TVXForm {
 public:
  explicit TPIANOSETTINGS(QWidget* owner = nullptr);
  QRadioButton* CurrentTrack;
  QRadioButton* RadioButtonID102;
  QLineEdit* MemoID103;  // drum channel
  QCheckBox* BigPianoCheckBox;
  QLineEdit* HeightMemo;
  QLineEdit* OctavesMemo;
  QComboBox* ShowCombo;
  QCheckBox* CheckBox1;  // colours by track
  QPushButton* OK;
  QPushButton* Cancel;
  QPushButton* Help;
  void done(int result) override;

 private:
  bool ReadValues();
  int oldMode_ = 0, oldHeight_ = 0, oldOctaves_ = 0;
};

// The highest keyboard height the dialog takes: a third of the main
// window's start-up height (the main window sets it; 0: 200 pixels).
extern int PianoStartupHeight;
int MaxPianoHeight();

void RunPianoSettingsDialog();

}  // namespace vx
