#pragma once
// Turning the song model into an empty, untitled song.
namespace vx {

// Resets everything that belongs to a song except the event lists (the caller
// frees them first) and the tempo and meter maps: texts, chords and bar data,
// the track table, mixer defaults, ranges, counters, markers and sysex banks.
void ResetSongData();

// What the windows above reset with the song: the chord-detection results of
// the last song, the control surface's loop lights, and the system clipboard
// when the program's clipboards were emptied (audio on them).
struct TResetSongHooks {
  void (*SongReset)(bool clipboardsEmptied) = nullptr;
};
extern TResetSongHooks ResetSongHooks;

}  // namespace vx
