#pragma once
// Turning the song model into an empty, untitled song.
namespace vx {

// Resets everything that belongs to a song except the event lists (the caller
// frees them first) and the tempo and meter maps: texts, chords and bar data,
// the track table, mixer defaults, ranges, counters, markers and sysex banks.
void ResetSongData();

}  // namespace vx
