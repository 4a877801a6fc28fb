#pragma once
// The rhythm-section solo: every MIDI track that plays drums or bass is
// soloed, all others are not. Drum tracks are recognised by their channel,
// bass tracks by name, patch or a mostly single-note low line.
#include <cstdint>

namespace vx {

// At least 95 % of the track's note-ons lie on the drum channel; false for a
// track without note-ons.
bool MostNotesOnDrumChannel(int track);
bool IsDrumTrack(int track);
// Steps the track's cursor over the next group of notes that start together
// (window 0: the chord separation settings at the song's first tempo).
void NextNoteGroup(int track, int window);
// Named or patched as a bass (not a bassoon), or mostly single notes averaging
// below pitch 37; false for a track without notes.
bool IsBassTrack(int track);
// The command (stops and restarts playback around itself).
void SoloMatchingInstrumentTracks();

}  // namespace vx
