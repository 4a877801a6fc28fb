#include "core/input_state.h"

namespace vx {

namespace {
TInputHooks Hooks;
uint32_t CurrentCursor = IDC_ARROW;
}  // namespace

void SetInputHooks(const TInputHooks& hooks) { Hooks = hooks; }

uint32_t ChangeCursor(uint32_t cursorId) {
  uint32_t previous = CurrentCursor;
  CurrentCursor = cursorId;
  if (Hooks.SetCursor) Hooks.SetCursor(cursorId);
  return previous;
}

bool KeyIsDown(int virtualKey) { return Hooks.KeyIsDown && Hooks.KeyIsDown(virtualKey); }

bool ShiftIsDown() { return KeyIsDown(VK_SHIFT); }

bool CtrlIsDown() { return KeyIsDown(VK_CONTROL); }

}  // namespace vx
