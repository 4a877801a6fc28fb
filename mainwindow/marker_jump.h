#pragma once
// Moving the song position to a neighbouring marker.
namespace vx {

// Moves the position to the next (or previous) marker; with none that way,
// to the song end (or tick 0). While the clock runs, playback stops and
// starts again from the new place, unless a recording runs or the song
// follows an outside clock, when nothing happens.
void JumpToMarker(bool next);

}  // namespace vx
