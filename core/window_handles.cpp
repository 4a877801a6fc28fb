#include "core/window_handles.h"

namespace vx {

HWND MainWindowHandle = NullWindow;
HWND TempoWindowHandle = NullWindow;
HWND MeterMapHandle = NullWindow;

}  // namespace vx
