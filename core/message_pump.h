#pragma once
// Letting the window system run inside long operations. Logic code calls
// these; the toolkit's events run through the UI services' message pump
// (core/ui_services.h). Without it only the program's own posted messages
// are dispatched. Each pump runs on the main thread only.
#include <cstdint>

namespace vx {

enum class TPumpKind { All, NoYield, Paint };

// Set while a caller wants long listings to run without dispatching messages.
extern bool NoMessageDispatch;

void ProcessAllMessages();
void ProcessAllMessagesNoYield();
// Only painting: input stays queued.
void ProcessPaintMessages();
// Keeps dispatching until ms milliseconds have passed on the multimedia clock
// (correct across its wrap-around).
void WaitDispatchingMessages(uint32_t ms);
void WaitDispatchingMessagesNoYield(uint32_t ms);
// Waits without dispatching anything.
void BusyWait(uint32_t ms);

}  // namespace vx
