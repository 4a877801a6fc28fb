#pragma once
// The small "Enter Value" dialogs the picture controls open on a right click:
// one number in an edit field, checked when OK closes the dialog (a bad
// character or a number out of range shows a box and keeps it open).
#include <QString>

#include "core/ui/vx_form.h"

class QLineEdit;
class QPushButton;

namespace vx {

// How a typed text stands against a range.
enum class TValueTextCheck { Ok, BadCharacter, OutOfRange, NotANumber };

// The rule of the slider, knob and text-slider dialogs: the trimmed text may
// hold spaces, digits and a "-" in first place only, and must convert whole
// (an inner space or a lone "-" does not) to a number within min..max.
// An empty text or one that does not convert counts as a bad character.
TValueTextCheck CheckValueText(const QString& text, int minVal, int maxVal, int& value);

// The rotary knob's rule: characters are checked one by one; a bad one is a
// bad character; a whole number outside the range is out of range; a text
// that passes the characters but is no whole number (inner space, lone "-")
// keeps the dialog open silently; an empty text closes it with `value` kept.
TValueTextCheck CheckKnobValueText(const QString& text, int minVal, int maxVal, int& value);

// The texts of the two error boxes (caption message 30).
QString ValueBadCharacterText();
QString ValueOutOfRangeText(int minVal, int maxVal);

// A number typed in a dialog's edit field, held to CheckValueText: a bad one
// beeps, shows its box and puts the focus on the field, all of it selected.
bool ReadValueEdit(QWidget* owner, QLineEdit* edit, int minVal, int maxVal, int& value);

class TLkbmValueEditDlg : public TVXForm {
 public:
  enum class TRule { Controls, RotaryKnob };
  TLkbmValueEditDlg(QWidget* owner, TRule rule);
  QLineEdit* Edit1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* HelpBtn;
  int TheMinVal = 0, TheMaxVal = 127, TheVal = 0;
  void done(int result) override;

 private:
  bool ValidateEdit1Text();
  TRule rule_;
};

// Runs the dialog and returns the value entered, or `value` when it was
// cancelled. The caption of the slider and knob dialogs is
// BmpEditCaption (min, max), of the text slider TextSliderEditCaption.
int RunBmpSliderEditDlg(QWidget* owner, int helpContext, int value, int minVal, int maxVal, const QString& caption);
int RunBmpKnobEditDlg(QWidget* owner, int helpContext, int value, int minVal, int maxVal, const QString& caption);
int RunTextSliderEditDlg(QWidget* owner, int helpContext, int value, int minVal, int maxVal, const QString& caption);
// The rotary knob's dialog (its own rule for the text, at most 10
// characters); `accepted` tells OK from Cancel.
int RunRotaryKnobEditDlg(QWidget* owner, int helpContext, int value, int minVal, int maxVal, const QString& caption,
                         bool* accepted = nullptr);

// "Enter Setting (0 - 127)" and "Enter Setting (0 to 127)".
QString BmpEditCaption(int minVal, int maxVal);
QString TextSliderEditCaption(int minVal, int maxVal);
// The rotary knob's caption, cut to 70 characters.
QString RotaryKnobEditCaption(int minVal, int maxVal);

// The help context of a control's owner (the nearest window that has one).
int OwnerHelpContext(const QWidget* control);

}  // namespace vx
