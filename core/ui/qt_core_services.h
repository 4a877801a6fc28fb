#pragma once
// The window-system side of the core services: message pumps, the mouse
// cursor and key states on Qt, and a few screen and text measurements.
#include <cstdint>
#include <string>

class QWidget;
class QFont;

namespace vx {

struct TUiServices;
// Fills the Qt message pump, cursor and key-state slots of the UI services
// (and starts following the keys). Part of InstallUiServices.
void FillQtCoreServices(TUiServices& services);

// Height of a panel along the full width of the bottom or top screen edge;
// 0 when there is none (a panel at the side) or no screen. The version
// argument is kept for callers and not used.
int32_t TaskbarHeight(double windowsVersion = 0);
// The screen coordinate of a client coordinate of the control (the same
// value is used for both axes of the point).
int32_t ClientToScreenX(const QWidget* control, int32_t coordinate);
int32_t ClientToScreenY(const QWidget* control, int32_t coordinate);
// Moves a window that is about to open centred on the mouse pointer, kept
// whole (its title bar too) on the screen the pointer is on.
void MoveToPointerOnScreen(QWidget* window);
// A text's extent in a font: height * 65536 + width.
uint32_t TextExtentW(const QFont& font, const std::string& text);
// Texts are UTF-8 throughout, so the narrow form measures the same way.
uint32_t TextExtentA(const QFont& font, const std::string& text);

}  // namespace vx
