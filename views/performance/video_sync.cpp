/*
 * Converts between song and video time and answers the sync and time bar questions from its
 * arguments alone, keeping no state between calls.
 */
#include "views/performance/video_sync.h"

#include <algorithm>
#include <cmath>

namespace vx {

double VideoTimeAt(double songMs, int32_t offsetMs, int32_t startMs) {
  return (songMs - (static_cast<double>(offsetMs) + startMs)) / 1000.0;
}

double SongMsAtVideoTime(double videoSeconds, int32_t offsetMs, int32_t startMs) {
  return videoSeconds * 1000.0 + static_cast<double>(offsetMs) + startMs;
}

bool VideoMayStart(const TVideoStartState& s) {
  if (!s.SyncOn || s.Started || !s.WindowExists) return false;
  if (!(s.SpeedFactor >= 0.5)) return false;
  return !(s.Recording && s.SyncMethod == 1);
}

bool DriftCheckDue(uint32_t nowMs, uint32_t lastMs, int32_t intervalSec) {
  if (lastMs == 0) return true;
  const int64_t interval = static_cast<int64_t>(std::max(0, intervalSec)) * 1000;
  // The unsigned difference survives the counter's wrap: last 4294967000 and now 704 give 1000 ms.
  return static_cast<int64_t>(static_cast<uint32_t>(nowMs - lastMs)) >= interval;
}

bool DriftNeedsCorrection(double expectedSec, double actualSec, int32_t toleranceMs) {
  // Negating the less-than makes a NaN difference count as drift.
  return !(std::fabs(expectedSec - actualSec) < toleranceMs / 1000.0);
}

int32_t TimeBarPosition(double positionSec, double durationSec) {
  if (!(durationSec > 0)) return 0;
  return std::clamp(static_cast<int32_t>(std::trunc(positionSec / durationSec * 100)), 0, 100);
}

int32_t TimeBarPressPosition(int32_t x, int32_t width) {
  if (width <= 16) return 0;
  const int32_t clamped = std::min(std::max(x, 8), width - 8) - 8;
  // The track is the width without both 8-pixel ends: at width 216, x 58 is 50 of 200, so 25.
  return static_cast<int32_t>(std::lround(static_cast<double>(clamped) / (width - 16) * 100));
}

}  // namespace vx
