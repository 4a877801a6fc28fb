/*
 * Defines the shared window handles, which start as NullWindow, and BarWindowTrack, which starts
 * at 1.
 */
#include "core/window_handles.h"

#include "core/bar_window_track.h"

namespace vx {

HWND MainWindowHandle = NullWindow;
HWND TempoWindowHandle = NullWindow;
HWND MeterMapHandle = NullWindow;
HWND TracksWindowHandle = NullWindow;
HWND TrackSheetHandle = NullWindow;
HWND BarsWindowHandle = NullWindow;
int32_t BarWindowTrack = 1;
HWND MixerHandle = NullWindow;
HWND LastActiveWindow = NullWindow;

}  // namespace vx
