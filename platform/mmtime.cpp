/*
 * Reads the monotonic clock in microseconds, derives the millisecond count from it, and answers
 * the timer-period calls by checking their arguments alone.
 */
#include "platform/mmtime.h"

#include <time.h>

namespace vx {

namespace {
constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;
}  // namespace

int64_t MicroTime() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The cast keeps the low 32 bits, so the count returns to 0 after 4294967295 ms, about 49.7 days.
uint32_t timeGetTime() { return static_cast<uint32_t>(MicroTime() / 1000); }

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size) {
  if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  caps->wPeriodMin = kPeriodMin;
  caps->wPeriodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) {
  return period >= kPeriodMin && period <= kPeriodMax ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

MMRESULT timeEndPeriod(UINT period) { return timeBeginPeriod(period); }

}  // namespace vx
