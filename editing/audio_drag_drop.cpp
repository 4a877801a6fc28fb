/*
 * Moves or copies a tick range of one track to a drop time on another track, or on the same one,
 * through the song clipboard and under one undo level. The selection marks and the From/Thru
 * globals steer the helpers it calls, so TOnlyTrackSelected swaps the marks for the run and puts
 * them back on return. A move prepares its audio cut before it touches the song and commits it
 * later; a copy only fills the clipboard. After a good paste From/Thru mark the dropped range.
 */
#include "editing/audio_drag_drop.h"

#include <algorithm>

#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/disk_space_guards.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/audio_cut.h"
#include "editing/audio_paste.h"
#include "editing/range_helpers.h"
#include "editing/song_range_edits.h"
#include "editing/undo_history.h"
#include "platform/messages.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"

namespace vx {

namespace {

// Only track t counts as selected while the range moves (the current track
// is selected by definition); the caller's marks come back afterwards.
class TOnlyTrackSelected {
 public:
  // The old current track has to be read before Select(t) overwrites it, which the initialiser
  // list does.
  explicit TOnlyTrackSelected(int32_t t) : current_(Song.TrackVars->CurrentTrack) {
    for (int s = 1; s <= kSongTrackCount; ++s) {
      kept_[s] = Song.TrackVars->Selected[s];
      Song.TrackVars->Selected[s] = false;
    }
    Select(t);
  }
  // Marks add up: a track selected earlier stays selected until its mark is cleared by hand.
  void Select(int32_t t) {
    Song.TrackVars->Selected[t] = true;
    Song.TrackVars->CurrentTrack = t;
  }
  ~TOnlyTrackSelected() {
    for (int s = 1; s <= kSongTrackCount; ++s) Song.TrackVars->Selected[s] = kept_[s];
    Song.TrackVars->CurrentTrack = current_;
  }

 private:
  int32_t current_;
  bool kept_[kSongTrackCount + 1] = {};
};

void TakeBackLevel() {
  if (AudioUndoHooks.TakeBackFailedLevel) AudioUndoHooks.TakeBackFailedLevel();
  else if (UndoVars.UndoHistory) UndoVars.UndoHistory->ClearCurrentUndoLevel();
}

}  // namespace

bool DropAudioRange(int32_t srcTrack, int32_t dstTrack, uint8_t editMode, int32_t dropFrom, bool includeEvents,
                    bool includeNodes) {
  if (!Song.TrackVars || srcTrack < 1 || srcTrack > kSongTrackCount || dstTrack < 1 || dstTrack > kSongTrackCount)
    return false;
  const int32_t from = FromValue, thru = ThruValue;
  const bool copy = editMode == 3 || editMode == 4;
  // Edit modes 2 and 4 merge (paste mode 4), 1 and 3 overwrite (paste mode 1).
  const int32_t pasteMode = editMode == 2 || editMode == 4 ? 4 : 1;
  TOnlyTrackSelected only(srcTrack);
  if (!(copy ? EnoughDiskSpaceForAudioCopy() : EnoughDiskSpaceForAudioCut())) return false;

  UndoVars.GenericUndoText = PS(3478);
  only.Select(dstTrack);
  // Both tracks are marked while the level opens; the source is chosen last so that it is the
  // current track for the cut or copy.
  only.Select(srcTrack);
  const bool opened = AddUndoLevel(kUndoGeneric, false, dstTrack);
  if (!opened) return false;

  TAudioCut cut;
  if (!copy && !PrepareAudioCut(from, thru, false, false, includeNodes, includeEvents, cut)) {
    ShowErrorBox(PS(2597), PS(28));
    TakeBackLevel();
    return false;
  }
  ClipboardFrom = from;
  ClipboardThru = thru;
  if (copy) {
    CopyMidiRangeToClipboard(from, thru, false, includeEvents, includeNodes);
    if (!CopyAudioRangeToClipboard(from, thru, false, includeNodes, includeEvents)) {
      ShowErrorBox(PS(2597), PS(28));
      TakeBackLevel();
      return false;
    }
  } else {
    CutMidiRangeToClipboard(from, thru, false, includeEvents, includeNodes, false);
    CommitAudioCut(cut, true);
  }

  // The paste lands on the destination track alone; an empty destination is
  // recorded as empty in the level, so Undo empties it again.
  Song.TrackVars->Selected[srcTrack] = false;
  only.Select(dstTrack);
  for (int32_t slot : {dstTrack, dstTrack + kSongTrackCount})
    if (!Song.TrackEventHeads[slot]) SaveSlotListToUndo(slot);
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  // The end is inclusive: 480..959 dropped at 1920 ends at 2399, and PasteAudio counts 2399 - 1920
  // + 1 = 480 ticks.
  const int32_t end = dropFrom + (ClipboardThru - ClipboardFrom);
  if (!EnoughDiskSpaceForAudioPaste(pasteMode, 1, true, dropFrom, UndoVars.UndoLevelTrackKinds[0]) ||
      !PasteAudio(dropFrom, end, pasteMode, 1, true, true)) {
    // A move has already cut the source here, so the level is taken back first, and the counts and
    // the song end are worked out after that.
    TakeBackLevel();
    RecountAllTrackEvents();
    UpdateSongEnd();
    return false;
  }
  PasteMidiClipboard(dropFrom, 1, true, 0, uint8_t(pasteMode));
  FromValue = dropFrom;
  ThruValue = dropFrom + (thru - from);
  UpdateSongEnd();
  Song.SongModified = true;
  if (UndoHooks.SaveRecoverySong) UndoHooks.SaveRecoverySong();
  ChaseAllTracks(Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0);
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  return true;
}

}  // namespace vx
