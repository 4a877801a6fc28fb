/*
 * Re-maps tracks by copying the loaded kit's map into the table of the note transforms and then
 * running the transform; the copy is made on each call, so a newly loaded map takes effect.
 */
#include "views/midi/drum_remap.h"

#include <cstring>

#include "editing/note_transforms.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "songfiles/small_files.h"
#include "views/midi/bar_window_core.h"

namespace vx {

bool RemapDrumNotes = true, RemapPatches = true;

void RemapDrumNotesOfTrack(int track) {
  std::memcpy(NoteTransformsVars.DrumNoteRemap, SmallFilesVars.DrumKitNoteMap, sizeof NoteTransformsVars.DrumNoteRemap);
  RemapTrackDrumNotes(track);
}

void RemapPatchesOfTrack(int track) {
  std::memcpy(NoteTransformsVars.DrumPatchRemap, SmallFilesVars.DrumKitPatchMap, sizeof NoteTransformsVars.DrumPatchRemap);
  RemapTrackPatches(track);
}

void RemapSelectedTracks(bool notes, bool patches) {
  for (int t = 1; t <= kSongTrackCount; ++t) {
    // A track without events is passed over whole, so its own program stays unchanged as well.
    if (!IsTrackSelected(t) || !Song.TrackEventHeads[t]) continue;
    if (notes) RemapDrumNotesOfTrack(t);
    if (patches) RemapPatchesOfTrack(t);
    if (notes || patches) Song.SongModified = true;
  }
}

}  // namespace vx
