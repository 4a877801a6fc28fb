#include "core/window_handles.h"

namespace vx {

HWND MainWindowHandle = NullWindow;
HWND TempoWindowHandle = NullWindow;
HWND MeterMapHandle = NullWindow;
HWND TracksWindowHandle = NullWindow;
HWND TrackSheetHandle = NullWindow;
HWND BarsWindowHandle = NullWindow;
HWND MixerHandle = NullWindow;

}  // namespace vx
