#pragma once
// Window handles through which code without the window's object posts to it.
#include "platform/messages.h"

namespace vx {

// The main window; NullWindow until the main window is created.
extern HWND MainWindowHandle;
// The Tempo Map and Meter Map windows, which live for the whole run.
extern HWND TempoWindowHandle;
extern HWND MeterMapHandle;

}  // namespace vx
