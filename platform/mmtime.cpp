#include "platform/mmtime.h"

#include <time.h>

namespace vx {

int64_t MicroTime() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

uint32_t timeGetTime() { return static_cast<uint32_t>(MicroTime() / 1000); }

}  // namespace vx
