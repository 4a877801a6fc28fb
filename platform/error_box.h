#pragma once
// A message box for layers below the windows (the MIDI engine's driver
// errors): the program installs its own box; until then, and off the message
// thread, the text goes to standard error.
#include <string>

namespace vx {

using TSystemErrorBoxHook = void (*)(const std::string& text, const std::string& caption);
void SetSystemErrorBoxHook(TSystemErrorBoxHook hook);
void ShowSystemErrorBox(const std::string& text, const std::string& caption);

}  // namespace vx
