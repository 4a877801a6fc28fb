#include "core/window_handles.h"

namespace vx {

HWND MainWindowHandle = NullWindow;

}  // namespace vx
