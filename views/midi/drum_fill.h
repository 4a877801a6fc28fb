#pragma once
// Filling a bar range of one MIDI track with a drum pattern, repeated: a
// ".DP" pattern (a Standard MIDI File pasted through the song clipboard) or a
// ".DG" drum grid (rendered bar by bar along the meter map). The range's old
// events go first; one undo level covers the fill.
#include <cstdint>
#include <string>

namespace vx {

// Kept between uses of the dialog (bars without the display offset).
extern uint16_t FillFromBar, FillThruBar;

enum class TFillOutcome { Filled, KeepOpen, Close };

// The fill of track `track`, bars fromBar..thruBar, with CurrentDrumPattern.
// Refusals show their message: an audio track (1570), thru before from (337),
// no pattern (338), a missing file (339), a ".DP" fill while another track
// is selected (343, checked before anything changes), an empty ".DP" or a
// refused undo level keep the dialog open; a ".DG" that fails to read, or a
// file of another kind, closes it without a fill.
TFillOutcome FillTrackWithDrumPattern(int track, int fromBar, int thruBar);

// How many times a pattern of patternTicks is pasted over rangeTicks: at
// least once, rounded up.
int32_t DrumPatternRepeats(int32_t rangeTicks, int32_t patternTicks);

}  // namespace vx
