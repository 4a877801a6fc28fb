#pragma once
// Recorded mixer moves become track data: each move arrives in the take as a
// marker controller (status 0xB0, controller 100, the target track as value)
// followed by the moved controller event, and goes to its target track, with
// a starting value at tick 0 when the track has none of that controller yet.
#include <cstdint>

namespace vx {

struct TTakeMergingVars {
  bool MixerMoveUndoSaved[49] = {};
  bool VolumeMoveRecorded = false;
};
extern TTakeMergingVars TakeMergingVars;

// True when the track's first event of that controller lies at or before tick.
bool TrackHasControllerBefore(int track, int32_t tick, uint8_t controller);
// Moves every marked pair of the take (the scratch list) into its track.
void ApplyRecordedMixerMoves();
// The take of mixer moves: paired and punched like a MIDI take, the moves sent
// to their tracks, the rest merged into track. ScratchEventCount is left at
// the number of events the track received.
void MergeRecordedTakeWithMixerMoves(int32_t track, bool cleanup);

}  // namespace vx
