#pragma once
// "Big Piano Settings": the big piano window's range (manual or automatic),
// folding of out-of-range notes, notes to the notation window, guide notes,
// note names and colours, out-of-scale notes and the window's size.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/ui/vx_form.h"

namespace vx {

class TBIGPIANOOPTIONSDIALOG : public TVXForm {
 public:
  explicit TBIGPIANOOPTIONSDIALOG(QWidget* owner = nullptr);
  QCheckBox* AutoSetKeyboardRange;
  QComboBox* ComboBoxID46;  // lowest note
  QComboBox* ComboBoxID47;  // octaves
  QCheckBox* Showoutofrangenotes;
  QCheckBox* SendNotestoNotationWindow;
  QCheckBox* ShowGuideNotesforScale;
  QComboBox* ComboBoxID200;  // guides for
  QComboBox* ComboBoxID201;  // note names
  QComboBox* ComboBoxID202;  // note colours
  QCheckBox* CheckBoxID954;  // out-of-scale notes
  QLabel* Heightdef80;
  QLineEdit* MemoID226;  // height
  QLabel* Label1;
  QLineEdit* MemoID227;  // width
  QPushButton *ButtonID209, *ButtonID210, *ButtonID211, *ButtonID212;
  QPushButton *SettoDefaults, *Update, *OK, *Cancel, *Help;

  void DisplaySettings();
  // Reads every control; the settings change only when both sizes are
  // valid numbers in range (else a box, the focus on the bad one, false).
  bool GetSettings();

 private:
  void PercentX(int percent);
  void ApplyToWindow();
};

int RunBigPianoOptionsDialog(QWidget* owner);
// The defaults of every big piano setting.
void SetBigPianoDefaults();

}  // namespace vx
