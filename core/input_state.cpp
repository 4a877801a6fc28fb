/*
 * Remembers the current cursor and passes cursor changes and key queries to the UI services.
 */
#include "core/input_state.h"

#include <atomic>

#include "core/ui_services.h"

namespace vx {

namespace {
uint32_t CurrentCursor = IDC_ARROW;
// Atomic because other threads read it; relaxed order is enough, as no other data depends on the
// flag.
std::atomic<bool> g_ctrlWasDown{false};
}  // namespace

void NoteModifierKeys() {
  g_ctrlWasDown.store(CtrlIsDown(), std::memory_order_relaxed);
}

bool CtrlWasDown() { return g_ctrlWasDown.load(std::memory_order_relaxed); }

bool (*CursorBusy)() = nullptr;

uint32_t ChangeCursor(uint32_t cursorId) {
  // The hourglass is also what gets remembered, so the next call returns it as previous.
  if (CursorBusy && CursorBusy()) cursorId = IDC_WAIT;
  uint32_t previous = CurrentCursor;
  CurrentCursor = cursorId;
  if (UiServices.SetCursor) UiServices.SetCursor(cursorId);
  return previous;
}

bool KeyIsDown(int virtualKey) { return UiServices.KeyIsDown && UiServices.KeyIsDown(virtualKey); }

bool ShiftIsDown() { return KeyIsDown(VK_SHIFT); }

bool CtrlIsDown() { return KeyIsDown(VK_CONTROL); }

}  // namespace vx
