#pragma once
// Small rules shared by the staff drawing files.
#include <cstdint>

#include "notation/engine/notation_engine.h"
#include "song/song_chords.h"

namespace vx {

// Beams a note value carries (eighth 1, sixteenth 2, ...).
inline int BeamsOfValue(int32_t v) {
  switch (v) {
    case nvEighth: return 1;
    case nvSixteenth: return 2;
    case nvThirtySecond: return 3;
    case nvSixtyFourth: return 4;
    case nvHundredTwentyEighth: return 5;
    default: return 0;
  }
}

// Whether a part marker stands at a bar (1-based).
inline bool BarHasPartMarker(int32_t bar) { return bar >= 1 && bar <= kPartMarkerCount && PartMarkers[bar - 1] != 0; }

}  // namespace vx
