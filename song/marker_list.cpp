/*
 * Holds the song's marker list and converts its ticks when the resolution changes: from 120 to
 * 480, tick 100 becomes 400. Results above kMaxTick are held there, and an old resolution of 0 or
 * less changes nothing.
 */
#include "song/marker_list.h"

#include "core/text_helpers.h"
#include "song/resolution_change.h"

namespace vx {

TMarkerList MarkerList = {};

void ScaleMarkerListTimes(int32_t oldPPQ, int32_t newPPQ) {
  if (oldPPQ <= 0) return;
  const int32_t n = MarkerList.Count < 0 ? 0 : (MarkerList.Count > kMaxMarkers ? kMaxMarkers : MarkerList.Count);
  for (int32_t i = 0; i < n; ++i) {
    const double scaled = static_cast<double>(newPPQ) / oldPPQ * MarkerList.Markers[i].Tick;
    const int64_t v = RoundHalfEven(scaled);
    MarkerList.Markers[i].Tick = static_cast<int32_t>(v > kMaxTick ? kMaxTick : v);
  }
}


}  // namespace vx
