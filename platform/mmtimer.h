#pragma once
// The multimedia periodic timer. Each event has its own thread that wakes on
// absolute deadlines of the monotonic clock, on a grid of the period from the
// moment the event was set, and runs the callback there. The thread asks for
// real-time priority and carries on at normal priority when refused.
//
// A callback never overlaps itself. timeKillEvent returns after a running
// callback has finished, except when called from that callback, where it only
// stops further calls. A tick missed by a whole period or more is dropped, not
// caught up in a burst.
#include "platform/mmtime.h"

namespace vx {

using LPTIMECALLBACK = void (*)(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;

// Answers the event id, or 0 when the event cannot be made.
UINT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK fptc, DWORD_PTR dwUser, UINT fuEvent);
MMRESULT timeKillEvent(UINT uTimerID);
// True while the event is set: not killed and, for a one-shot event, not yet
// ended after its call.
bool TimerEventExists(UINT uTimerID);

// In a timer callback: the deadline (MicroTime) of the tick being served;
// 0 on any other thread. For measuring how late the timer wakes.
int64_t CurrentTimerDeadline();

// Whether timer threads run with real-time priority: -1 not known yet (no
// timer has started), 0 refused, 1 granted.
int TimerRealtimeState();

}  // namespace vx
