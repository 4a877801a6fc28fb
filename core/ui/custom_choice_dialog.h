#pragma once
// The choice dialog with buttons the caller names: a message over up to four
// full-width buttons stacked one below the other, and an optional Cancel
// button. Unused third and fourth buttons and a hidden Cancel shorten the
// dialog. Runs through RunModal.
#include <string>
#include <vector>

class QWidget;

namespace vx {

// The number (1..4) of the button pressed; 0 for Cancel, Escape or closing.
// Choices 1 and 2 are always shown; 3 and 4 only with a caption. The default
// choice's button is the default button and has the focus.
int CustomChoiceDialog(const std::string& text, const std::string& choice1, const std::string& choice2,
                       const std::string& choice3, const std::string& choice4, bool showCancel, int defaultChoice,
                       QWidget* owner = nullptr);
// The same with up to four captions in a list, no Cancel button and choice 1
// as the default.
int CustomChoiceDialog(const std::string& text, const std::vector<std::string>& buttons, QWidget* owner = nullptr);

// The dialog's client height for the buttons shown (a form of 331 pixels).
int CustomChoiceHeight(bool showCancel, bool choice3, bool choice4);

}  // namespace vx
