#pragma once
// Window handles through which code without the window's object posts to it.
#include "platform/messages.h"

namespace vx {

// The main window; NullWindow until the main window is created.
extern HWND MainWindowHandle;
// The Tempo Map and Meter Map windows, which live for the whole run.
extern HWND TempoWindowHandle;
extern HWND MeterMapHandle;
// Windows that get redraw messages from the transport and the audio side;
// NullWindow while they are closed.
extern HWND TracksWindowHandle;
extern HWND TrackSheetHandle;
extern HWND BarsWindowHandle;
extern HWND MixerHandle;
// The window activated last among the main window's children, the Mixer and
// the Tools palette.
extern HWND LastActiveWindow;

}  // namespace vx
