/*
 * Turns a loop type into a start and an end tick from the loop bars, the song's lengths or the
 * From and Thru values, read afresh at each call.
 */
#include "transport/endless_loop.h"

#include <algorithm>

#include "song/meter_map.h"
#include "core/dialog_globals.h"
#include "song/shared_globals.h"
#include "song/marker_edit.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TEndlessLoopVars EndlessLoopVars;
void EndlessLoopRange(int loopType, int32_t& start, int32_t& end) {
  start = end = 0;
  const int32_t songEnd = std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick);
  switch (loopType) {
    case 0: {
      // From is at least 1 and Thru at least From, so bars 5..3 become bar 5 alone. The end is the
      // tick of the bar after Thru, here bar 6.
      const int from = std::max<int>(1, EndlessLoopVars.EndlessLoopFromBar);
      const int thru = std::max<int>(from, EndlessLoopVars.EndlessLoopThruBar);
      start = MeasureToTick(from);
      end = MeasureToTick(thru + 1);
      break;
    }
    case 1: end = songEnd; break;
    case 2: {
      int32_t from = FromValue, thru = ThruValue;
      GetMarkerSectionAt(Song.TimeVars->CurrentTick.load(), Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick, from, thru);
      start = from;
      end = thru;
      break;
    }
    default:
      start = FromValue;
      end = ThruValue;
      break;
  }
}

}  // namespace vx
