#pragma once
// Multimedia time: milliseconds since an arbitrary start, wrapping at 2^32 like
// the system call it stands in for, a microsecond clock for measurements, the
// result codes shared by the multimedia calls, and the timer-period calls.
#include <cstdint>

namespace vx {

using UINT = uint32_t;
using DWORD = uint32_t;
using DWORD_PTR = uintptr_t;
using MMRESULT = uint32_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

uint32_t timeGetTime();
// Microseconds from the same monotonic clock.
int64_t MicroTime();

struct TIMECAPS {
  UINT wPeriodMin;
  UINT wPeriodMax;
};

// The timer thread always keeps its own period to the millisecond, so these
// only check their argument.
MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

}  // namespace vx
