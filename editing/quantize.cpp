#include "editing/quantize.h"

#include <algorithm>
#include <cmath>

#include "core/event_list.h"
#include "core/shared_globals.h"
#include "core/time_rounding.h"
#include "editing/data_filter.h"
#include "editing/engine_suspension.h"
#include "editing/range_walk.h"

namespace vx {

namespace {
using time_rounding::TruncZero;
constexpr int32_t kMaxEventTick = 16777215;
// Nearest, halves to even, for |x| below 2^51: adding and taking away 1.5 x
// 2^52 leaves the rounding to the FPU's default mode (no library call).
inline int64_t RoundEven(double x) {
  constexpr double kShift = 6755399441055744.0;
  volatile double shifted = x + kShift;
  return static_cast<int64_t>(shifted - kShift);
}
}  // namespace

uint16_t QuantizeGridTicks(uint16_t index, int32_t ppq) {
  const long double q = ppq;
  int64_t g = 0;
  switch (index) {
    case 0: g = ppq * 4LL; break;
    case 1: g = ppq * 2LL; break;
    case 2: g = ppq; break;
    case 3: g = TruncZero(q * 2 / 3); break;
    case 4: g = TruncZero(q / 2); break;
    case 5: g = TruncZero(q / 3); break;
    case 6: g = TruncZero(q / 4); break;
    case 7: g = TruncZero(q / 2 / 3); break;
    case 8: g = TruncZero(q / 8); break;
    case 9: g = TruncZero(q / 4 / 3); break;
    default: return 0;
  }
  return static_cast<uint16_t>(std::clamp<int64_t>(g, 0, 65535));
}

int32_t QuantizedTime(int32_t t, uint16_t grid, int32_t percentage) {
  if (grid == 0) return t;
  const double p = percentage / 100.0;
  const int64_t target = RoundEven(static_cast<double>(t) / grid) * grid;
  const int64_t moved = percentage == 100 ? target : t + RoundEven(p * (target - t));
  return static_cast<int32_t>(std::clamp<int64_t>(moved, 0, kMaxEventTick));
}

uint16_t QuantizedDuration(uint16_t d, uint16_t grid, int32_t percentage) {
  if (grid == 0) return d;
  const double p = percentage / 100.0;
  int64_t q = RoundEven(static_cast<double>(d) / grid) * grid;
  if (q == 0) q = grid;
  const int64_t result = percentage == 100 ? q - 1 : d + RoundEven(p * (q - 1 - d));
  return static_cast<uint16_t>(std::clamp<int64_t>(result, 0, 65535));
}

void QuantizeEvents(int32_t fromTick, int32_t thruTick, uint16_t grid, int8_t percentage, bool startTimes,
                    bool durations, bool useFilter, bool allTracks) {
  if (!startTimes && !durations) return;
  if (grid == 0) return;
  TEngineOffLists engineOff;
  for (int slot = 1; slot <= kSongTrackCount; ++slot) {
    if (!IsTransformTrack(slot, allTracks) || TrackVars->TrackType[slot] != 1) continue;
    const int32_t moved = WalkTrackRange(slot, fromTick, thruTick, [&](EvPntr e) {
      if (!IsNoteOnEvent(e) || (useFilter && !EventPassesDataFilter(e))) return TWalkAction::Keep;
      if (durations) e->Dur = QuantizedDuration(e->Dur, grid, percentage);
      if (!startTimes) return TWalkAction::Keep;
      e->TimeStamp = QuantizedTime(e->TimeStamp, grid, percentage);
      return TWalkAction::Detach;
    });
    MergeDetachedIntoTrack(slot, moved);
  }
  SongModified = true;
  UpdateSongEnd();
}

}  // namespace vx
