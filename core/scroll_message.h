#pragma once
// Applying a scroll bar's request to a position.
#include <cstdint>

namespace vx {

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;

constexpr int SB_LINEUP = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_ENDSCROLL = 8;

// Lines and pages move the position by their steps, the thumb codes take
// thumbPos; the result is held within rangeMin..rangeMax. SB_ENDSCROLL
// leaves the position alone.
void HandleScrollMessage(int scrollCode, int32_t thumbPos, int32_t rangeMin, int32_t rangeMax, int32_t& position,
                         int32_t lineStep, int32_t pageStep);

// Every processor this program runs on is at least of the Pentium class.
bool IsPentiumOrBetter();

}  // namespace vx
