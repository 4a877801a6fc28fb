#pragma once
// Counts allocations (operator new, malloc and friends) and blocking mutex
// locks made by threads the program marks as its real-time side. Linked into
// a test executable, which must export its symbols (ENABLE_EXPORTS) so the
// shared libraries' calls reach these definitions.
#include <cstdint>

namespace vx::test {

struct TRealtimeCounts {
  uint64_t Allocations = 0;
  uint64_t Locks = 0;
  uint64_t MarkedThreads = 0;  // times a thread was marked real-time (proves the guard saw them)
};
// False in sanitizer builds, where nothing is counted.
bool RealtimeCountingAvailable();
TRealtimeCounts RealtimeCounts();
void ResetRealtimeCounts();

}  // namespace vx::test
