#include "core/input_state.h"

#include "core/ui_services.h"

namespace vx {

namespace {
uint32_t CurrentCursor = IDC_ARROW;
}  // namespace

uint32_t ChangeCursor(uint32_t cursorId) {
  uint32_t previous = CurrentCursor;
  CurrentCursor = cursorId;
  if (UiServices.SetCursor) UiServices.SetCursor(cursorId);
  return previous;
}

bool KeyIsDown(int virtualKey) { return UiServices.KeyIsDown && UiServices.KeyIsDown(virtualKey); }

bool ShiftIsDown() { return KeyIsDown(VK_SHIFT); }

bool CtrlIsDown() { return KeyIsDown(VK_CONTROL); }

}  // namespace vx
