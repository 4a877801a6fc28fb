#pragma once
// Error boxes raised by logic code that has no windows of its own. They show
// through the UI services' error box (core/ui_services.h); without it the
// text goes to standard error so that nothing is lost.
#include <string>

namespace vx {

void ShowErrorBox(const std::string& text, const std::string& caption);
// The text in a box with the program's caption and an OK button.
void ShowOKBox(const std::string& text);

}  // namespace vx
