#pragma once
// Error boxes raised by logic code that has no windows of its own. They show
// through the UI services' error box (core/ui_services.h); without it the
// text goes to standard error so that nothing is lost.
#include <string>

namespace vx {

using TErrorBoxHook = void (*)(const std::string& text, const std::string& caption);

// Replaces the UI services' error box (a stand-in that records the boxes;
// nullptr restores the standard-error fallback); returns the previous one.
TErrorBoxHook SetErrorBoxHook(TErrorBoxHook hook);
void ShowErrorBox(const std::string& text, const std::string& caption);

}  // namespace vx
