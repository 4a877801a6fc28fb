#pragma once
// A repeat section in the song's bar changes, for the tests of repeated
// playback.
#include <cstdint>

#include "song/bar_changes.h"

namespace vx::test {

// Bars bar .. bar + bars - 1 play repeats + 1 times.
inline void SetBarRepeat(int32_t bar, int32_t bars, int32_t repeats) {
  TBarChangeRec r;
  InitBarChangeRec(r);
  r.RepeatNumBars = bars;
  r.NumberRepeats = repeats;
  SetBarChange(bar, r);
}

}  // namespace vx::test
