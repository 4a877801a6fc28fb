/*
 * Moves note starts and lengths towards grid lines in whole ticks. QuantizeEvents walks each
 * chosen track of type 1, edits lengths in place and detaches every note whose start is
 * recomputed, then merges the detached notes back, because a changed time may no longer fit its
 * place in the list. The arithmetic sits in small functions without shared state.
 */
#include "editing/quantize.h"

#include <algorithm>
#include <cmath>

#include "core/time_rounding.h"
#include "editing/data_filter.h"
#include "editing/engine_suspension.h"
#include "editing/range_walk.h"
#include "song/event_list.h"
#include "song/shared_globals.h"

namespace vx {

namespace {
constexpr int32_t kMaxEventTick = 16777215;

// The nearest multiple of grid, halves to the even multiple: the same value as
// RoundHalfEven(double(v) / grid) * grid, in integers (the quotient of a tick
// and a 16-bit grid is never near enough a half for the double to differ).
inline int64_t NearestMultiple(int64_t v, uint16_t grid) {
  // Integer division truncates towards zero, so the remainder test below holds only for values
  // from 0 up.
  if (v < 0) return RoundHalfEven(static_cast<double>(v) / grid) * grid;
  const int64_t q = v / grid;
  const int64_t twice = 2 * (v - q * grid);
  // With grid 120, 60 lies halfway and stays at 0 because q = 0 is even, while 180 has q = 1 and
  // goes up to 240.
  return (twice > grid || (twice == grid && (q & 1) != 0) ? q + 1 : q) * grid;
}
}  // namespace

uint16_t QuantizeGridTicks(uint16_t index, int32_t ppq) {
  // Fractions are dropped only at the end. A resolution of 120 gives 480, 240, 120, 80, 60, 40,
  // 30, 20, 15 and 10 for indexes 0 to 9.
  const long double q = ppq;
  int64_t g = 0;
  switch (index) {
    case 0: g = ppq * 4LL; break;
    case 1: g = ppq * 2LL; break;
    case 2: g = ppq; break;
    case 3: g = TruncInt64(q * 2 / 3); break;
    case 4: g = TruncInt64(q / 2); break;
    case 5: g = TruncInt64(q / 3); break;
    case 6: g = TruncInt64(q / 4); break;
    case 7: g = TruncInt64(q / 2 / 3); break;
    case 8: g = TruncInt64(q / 8); break;
    case 9: g = TruncInt64(q / 4 / 3); break;
    default: return 0;
  }
  return static_cast<uint16_t>(std::clamp<int64_t>(g, 0, 65535));
}

int32_t QuantizedTime(int32_t t, uint16_t grid, int32_t percentage) {
  if (grid == 0) return t;
  const double p = percentage / 100.0;
  const int64_t target = NearestMultiple(t, grid);
  // At 50 % and grid 120, tick 100 has target 120 and moves to 110. The clamp keeps the result
  // between 0 and kMaxEventTick.
  const int64_t moved = percentage == 100 ? target : t + RoundHalfEven(p * (target - t));
  return static_cast<int32_t>(std::clamp<int64_t>(moved, 0, kMaxEventTick));
}

uint16_t QuantizedDuration(uint16_t d, uint16_t grid, int32_t percentage) {
  if (grid == 0) return d;
  const double p = percentage / 100.0;
  int64_t q = NearestMultiple(d, grid);
  // A length that rounds to 0 is raised to one grid step: at 100 % and grid 120, 50 becomes 119.
  // At 50 %, 139 aims for 119 and becomes 129.
  if (q == 0) q = grid;
  const int64_t result = percentage == 100 ? q - 1 : d + RoundHalfEven(p * (q - 1 - d));
  return static_cast<uint16_t>(std::clamp<int64_t>(result, 0, 65535));
}

void QuantizeEvents(int32_t fromTick, int32_t thruTick, uint16_t grid, int8_t percentage, bool startTimes,
                    bool durations, bool useFilter, bool allTracks) {
  if (!startTimes && !durations) return;
  // QuantizeGridTicks returns 0 for an unknown index; such a call leaves the song and its modified
  // flag alone.
  if (grid == 0) return;
  TEngineOffLists engineOff;
  for (int slot = 1; slot <= kSongTrackCount; ++slot) {
    if (!IsTransformTrack(slot, allTracks) || Song.TrackVars->TrackType[slot] != 1) continue;
    const int32_t moved = WalkTrackRange(slot, fromTick, thruTick, [&](EvPntr e) {
      if (!IsNoteOnEvent(e) || (useFilter && !EventPassesDataFilter(e))) return TWalkAction::Keep;
      if (durations) e->Dur = QuantizedDuration(e->Dur, grid, percentage);
      if (!startTimes) return TWalkAction::Keep;
      e->TimeStamp = QuantizedTime(e->TimeStamp, grid, percentage);
      // Detached even if the time came out unchanged; the merge needs the number of detached
      // notes.
      return TWalkAction::Detach;
    });
    MergeDetachedIntoTrack(slot, moved);
  }
  Song.SongModified = true;
  UpdateSongEnd();
}

}  // namespace vx
