#pragma once
// Window handles through which code without the window's object posts to it.
#include "platform/messages.h"

namespace vx {

// The main window; NullWindow until the main window is created.
extern HWND MainWindowHandle;

}  // namespace vx
