#pragma once
// "First Bar of Song is tiny": what chord detection does with a first bar
// much shorter or longer than the second. The wording follows the two
// lengths; the choice and the "always show" box go to the options.
#include <cstdint>

#include "core/ui/vx_form.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vx {

class TTinyBarDialog : public TVXForm {
  Q_OBJECT
 public:
  explicit TTinyBarDialog(QWidget* owner = nullptr);

  QLabel* Label1;
  QGroupBox* RadioGroup1;
  QRadioButton* RadioButton1;  // 1 insert silence (or trim)
  QRadioButton* RadioButton2;  // 2 delete the first bar
  QRadioButton* RadioButton3;  // 3 combine with the second
  QRadioButton* RadioButton4;  // 0 time signature change
  QRadioButton* RadioButton5;  // 4 tempo change
  QCheckBox* CheckBox1;
  QPushButton* Button1;
  uint8_t Barmode = 1;

 protected:
  void done(int result) override;
};

// Shows the dialog for the two bar lengths (ms) and returns the choice.
int RunTinyBarDialog(double firstBarMs, double secondBarMs);

}  // namespace vx
