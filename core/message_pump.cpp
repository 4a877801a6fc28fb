#include "core/message_pump.h"

#include <chrono>
#include <thread>

#include "platform/messages.h"
#include "platform/mmtime.h"

namespace vx {

bool NoMessageDispatch = false;

namespace {

TProcessMessagesHook Hook = nullptr;

void Pump(TPumpKind kind) {
  if (!OnMessageThread()) return;
  if (Hook)
    Hook(kind);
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

TProcessMessagesHook SetProcessMessagesHook(TProcessMessagesHook hook) {
  TProcessMessagesHook old = Hook;
  Hook = hook;
  return old;
}

void ProcessAllMessages() { Pump(TPumpKind::All); }

void ProcessAllMessagesNoYield() { Pump(TPumpKind::NoYield); }

void ProcessPaintMessages() { Pump(TPumpKind::Paint); }

void WaitDispatchingMessages(uint32_t ms) { WaitWith(TPumpKind::All, ms); }

void WaitDispatchingMessagesNoYield(uint32_t ms) { WaitWith(TPumpKind::NoYield, ms); }

void BusyWait(uint32_t ms) {
  uint32_t start = timeGetTime();
  while (uint32_t(timeGetTime() - start) < ms) std::this_thread::yield();
}

}  // namespace vx
