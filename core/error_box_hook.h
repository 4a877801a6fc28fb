#pragma once
// Error boxes raised by logic code that has no windows of its own. The window
// layer installs a hook that shows a modal box owned by the active window;
// without one, the text goes to standard error so that nothing is lost.
#include <string>

namespace vx {

using TErrorBoxHook = void (*)(const std::string& text, const std::string& caption);

// Installs the hook (nullptr restores the standard-error fallback); returns the previous one.
TErrorBoxHook SetErrorBoxHook(TErrorBoxHook hook);
void ShowErrorBox(const std::string& text, const std::string& caption);

}  // namespace vx
