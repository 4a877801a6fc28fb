#pragma once
// Whole-track operations on the 48 track slots: erase, insert a blank track,
// remove, duplicate and swap. A track is its event list, name, track-table
// columns, mixer entries, song-clipboard slot and (when asked) its saved data
// in every undo level; slot t + 48, the audio partner of track t, moves with
// it. Main thread only.
#include <cstdint>

namespace vx {

// A MIDI track, or a track without events; false for track 0.
bool IsMidiOrEmptyTrack(int track);
// Frees the scratch list's events.
void FreeScratchEvents();

// Frees the track's events; unless keepSettings its settings become those of
// a new track (and for tracks 1..48 its generated-track record is cleared).
void EraseTrack(int track, bool keepSettings);
// Track > Erase: one undo level "(Track Erase)", then every selected track
// (with its partner slot when stereo). False when the level was refused.
bool EraseSelectedTracks(bool keepSettings);

// Exchanges every part of two slots; withUndo also in all 100 undo levels.
void ExchangeTrackSlots(int a, int b, bool withUndo);
// Exchanges tracks a and b (1..96) with their undo data, clipboard slots and mixer entries.
void SwapTracks(int a, int b);
// Before an insert: moves track 48 (and 96) into the highest empty slot.
void FreeTrack48();
// Inserts an empty track at track; later tracks move up. False (after the
// error box) when track 48 holds data.
bool InsertBlankTrack(int track, bool shiftUndo);
// Erases the track and closes the gap; true.
bool RemoveTrack(int track, bool shiftUndo);
// Copies source into the empty dest (source 0: the current track); false
// after its message when refused.
bool DuplicateTrack(int source, int dest);

}  // namespace vx
