#pragma once
// The parts of the song the undo history keeps beside the event lists: the
// mixer table, the markers and the track names (the chords register their
// own part). Every level saves them, so Undo gives back the whole song.
namespace vx {

// Registers the parts with the undo history (start-up, once after the history
// has no parts yet).
void InstallSongUndoParts();

}  // namespace vx
