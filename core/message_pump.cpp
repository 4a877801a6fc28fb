#include "core/message_pump.h"

#include <chrono>
#include <thread>

#include "core/ui_services.h"
#include "platform/messages.h"
#include "platform/mmtime.h"

namespace vx {

bool NoMessageDispatch = false;

namespace {

void Pump(TPumpKind kind) {
  if (!OnMessageThread()) return;
  if (UiServices.ProcessMessages)
    UiServices.ProcessMessages(kind);
  else if (kind != TPumpKind::Paint)
    DispatchPostedMessages();
}

void WaitWith(TPumpKind kind, uint32_t ms) {
  uint32_t start = timeGetTime();
  for (;;) {
    Pump(kind);
    if (uint32_t(timeGetTime() - start) >= ms) break;
    // A short sleep between passes keeps the wait from burning a core.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

void ProcessAllMessages() { Pump(TPumpKind::All); }

void ProcessAllMessagesNoYield() { Pump(TPumpKind::NoYield); }

void ProcessPaintMessages() { Pump(TPumpKind::Paint); }

void WaitDispatchingMessages(uint32_t ms) { WaitWith(TPumpKind::All, ms); }

void WaitDispatchingMessagesNoYield(uint32_t ms) { WaitWith(TPumpKind::NoYield, ms); }

void BusyWait(uint32_t ms) {
  // Sleeps rather than spins: the caller's thread does nothing else meanwhile.
  const uint32_t start = timeGetTime();
  for (uint32_t passed; (passed = uint32_t(timeGetTime() - start)) < ms;)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms - passed));
}

}  // namespace vx
