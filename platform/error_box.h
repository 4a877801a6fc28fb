#pragma once
// A message box for layers below the windows (the MIDI engine's driver
// errors): the program installs its own box; until then, and off the message
// thread, the text goes to standard error.
#include <string>

namespace vx {

using TSystemErrorBoxHook = void (*)(const std::string& text, const std::string& caption);
void SetSystemErrorBoxHook(TSystemErrorBoxHook hook);
void ShowSystemErrorBox(const std::string& text, const std::string& caption);

// The wait cursor for work of the layers below the windows (the MIDI
// engine's controller chase at play start): on shows it, off brings the
// arrow back. Only on the message thread, and only once the program has
// installed its hook.
using TSystemWaitCursorHook = void (*)(bool on);
void SetSystemWaitCursorHook(TSystemWaitCursorHook hook);
void ShowSystemWaitCursor(bool on);

}  // namespace vx
