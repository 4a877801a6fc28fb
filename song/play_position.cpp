/*
 * Finds the tick that is heard now: while the clock runs with a delay set, the engine's tick is
 * turned into milliseconds, moved back by the delay and turned into a tick again.
 */
#include "song/play_position.h"

#include <algorithm>
#include <mutex>

#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {

int32_t PlayStartTick = 0;

int32_t CurrentPlayTick() {
  const int32_t current = Song.TimeVars->CurrentTick.load(std::memory_order_acquire);
  const int32_t delay = Song.Switches->NotifyDelayMs.load(std::memory_order_relaxed);
  if (Song.Switches->ClockRunning.load(std::memory_order_acquire) && delay != 0) {
    // TempoVars is the segment the engine keeps for its play position.
    const int64_t ms = TickToMs(current);
    if (ms > delay) {
      std::lock_guard<std::mutex> guard(TempoLock);
      ChaseTempoSegmentByMs(static_cast<double>(ms - delay));
      const int32_t t = SegmentMsToTick(static_cast<int32_t>(ms - delay));
      const int32_t result = std::max(t, PlayStartTick);
      // Returns the shared segment to the undelayed position before the lock is released.
      ChaseTempoSegmentByMs(static_cast<double>(ms));
      return result;
    }
  }
  return std::max(current, 0);
}

}  // namespace vx
