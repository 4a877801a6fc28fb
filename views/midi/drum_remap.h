#pragma once
// Re-mapping the drum notes and programs of the selected tracks from General
// MIDI numbering to that of the loaded drum/patch map ("songfiles/small_files.h").
// There is no undo; the song is marked as changed.
namespace vx {

// Kept between uses of the dialog.
extern bool RemapDrumNotes, RemapPatches;

// Every note-on of any channel whose note is not 0 takes the map's note.
void RemapDrumNotesOfTrack(int track);
// Every program change takes the map's program; so does the track's own
// program unless it is "none".
void RemapPatchesOfTrack(int track);
// Both (as chosen) over every track that is selected or current and holds events.
void RemapSelectedTracks(bool notes, bool patches);

}  // namespace vx
