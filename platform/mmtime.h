#pragma once
// Multimedia time: milliseconds since an arbitrary start, wrapping at 2^32 like
// the system call it stands in for, and a microsecond clock for measurements.
#include <cstdint>

namespace vx {

uint32_t timeGetTime();
// Microseconds from the same monotonic clock.
int64_t MicroTime();

}  // namespace vx
