/*
 * Turns a scroll request into a new position held within the range.
 */
#include "core/scroll_message.h"

#include <algorithm>

namespace vx {

void HandleScrollMessage(int scrollCode, int32_t thumbPos, int32_t rangeMin, int32_t rangeMax, int32_t& position,
                         int32_t lineStep, int32_t pageStep) {
  // Held in 64 bits, so a position near the int32_t limit plus a step cannot overflow before it is
  // clamped.
  int64_t p = position;
  switch (scrollCode) {
    case SB_LINEUP: p -= lineStep; break;
    case SB_LINEDOWN: p += lineStep; break;
    case SB_PAGEUP: p -= pageStep; break;
    case SB_PAGEDOWN: p += pageStep; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: p = thumbPos; break;
    case SB_ENDSCROLL: return;
    default: break;
  }
  // std::clamp requires the low bound not to exceed the high one.
  if (rangeMax < rangeMin) std::swap(rangeMin, rangeMax);
  position = int32_t(std::clamp<int64_t>(p, rangeMin, rangeMax));
}

bool IsPentiumOrBetter() { return true; }

}  // namespace vx
