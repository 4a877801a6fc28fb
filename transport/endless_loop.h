#pragma once
// The endless loop's bars and the range each loop type plays: 0 the chosen
// bars From..Thru, 1 the whole song, 2 the song section (between markers) at
// the position, 3 the highlighted From..Thru region.
#include <cstdint>

namespace vx {

struct TEndlessLoopVars {
  // Bar numbers without the bar-number offset.
  uint16_t EndlessLoopFromBar = 1;
  uint16_t EndlessLoopThruBar = 4;
};
extern TEndlessLoopVars EndlessLoopVars;

// The loop's start and end ticks for a loop type.
void EndlessLoopRange(int loopType, int32_t& start, int32_t& end);

}  // namespace vx
