/*
 * Two commands on the whole song or one track: changing the resolution, and joining repeated notes
 * of the same pitch into longer ones. Both take the engine off the lists before altering events
 * and afterwards set the cursors again from the current tick. The resolution change discards the
 * undo history, while the joining adds an undo level first and does nothing if that fails.
 */
#include "editing/song_tools.h"

#include <algorithm>
#include <string>

#include "audiowork/editing/audio_undo.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/engine_suspension.h"
#include "editing/range_walk.h"
#include "editing/undo_history.h"
#include "song/event_list.h"
#include "song/resolution_change.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {

bool ChangeSongResolution(int32_t newPPQ) {
  const int32_t oldPPQ = Song.TempoVars->PPQ;
  if (newPPQ == oldPPQ || newPPQ <= 0) return false;
  // Refused while the clock runs, since every stored tick position is about to change meaning.
  if (Song.Switches && Song.Switches->ClockRunning.load()) return false;
  SetWaitCursor(true);
  bool changed = false;
  {
    TEngineOffLists engineOff;
    changed = ChangeResolution(oldPPQ, newPPQ, false, 0);
    if (changed) {
      // Undo would put back event lists at the old resolution.
      if (UndoVars.UndoHistory) UndoVars.UndoHistory->ClearAllUndoLevels();
      PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
      PostMessage(TempoWindowHandle, WM_USER + 1, 0, 0);
    }
    // The audio end, song end and cursors are worked out again in ticks, after the resolution has
    // been settled.
    Song.TimeVars->AudioEndTick = GetAudioEndTick();
    UpdateSongEnd();
    ChaseAllTracks(Song.TimeVars->CurrentTick.load());
    ChaseTempoToTick(Song.TimeVars->CurrentTick.load());
  }
  Song.SongModified = true;
  SetWaitCursor(false);
  return changed;
}

int32_t LengthenNotesOfSamePitches(int track) {
  if (track < 1 || track > kSongTrackCount) return 0;
  if (Song.TrackVars->TrackType[track] != 1) {
    ShowFlashMessage(10000, PS(5891));
    return 0;
  }
  const int32_t before = Song.TrackVars->EventCount[track];
  if (before <= 1) {
    ShowFlashMessage(10000, PS(5892));
    return 0;
  }
  UndoVars.GenericUndoText = PS(5893);
  if (!AddUndoLevel(kUndoGeneric, false, track)) return 0;
  TEngineOffLists engineOff;
  // Limits scale with the resolution: at PPQ 480 the unit is 4, so both notes must last at least
  // 360 ticks and the gap must be under 80.
  const double unit = Song.TempoVars->PPQ / 120.0;
  const double minLength = unit * 90, maxGap = unit * 20;
  // The last earlier note of each pitch whose duration is above 0.
  EvPntr last[128] = {};
  int32_t joined = 0;
  EvPntr prev = nullptr;
  for (EvPntr e = Song.TrackEventHeads[track]; e;) {
    // Read before e can be freed, and nil at the slot's last event.
    EvPntr next = e == Song.TrackEventTails[track] ? nullptr : e->next;
    if (IsPlayableNote(e)) {
      const int pitch = e->ByteB & 0x7F;
      EvPntr earlier = last[pitch];
      // The gap is negative when the notes overlap, so overlapping notes join as well.
      if (earlier && earlier->Dur >= minLength && e->Dur >= minLength &&
          e->TimeStamp - (static_cast<int64_t>(earlier->TimeStamp) + earlier->Dur) < maxGap) {
        // The joined length is a 16-bit value: it stops at 65,535.
        const int64_t length = static_cast<int64_t>(e->TimeStamp) + e->Dur - earlier->TimeStamp;
        // At PPQ 480, notes at 0 and 460, each 400 long, leave a gap of 60 and become one note of
        // 860. The earlier note stays in last, so a third note can extend it further.
        earlier->Dur = static_cast<uint16_t>(std::clamp<int64_t>(length, 0, 65535));
        // prev cannot be nil here: the earlier note stands before e in the list.
        prev->next = next;
        if (e == Song.TrackEventTails[track]) {
          Song.TrackEventTails[track] = prev;
          prev->next = nullptr;
        }
        // The cache and the cursor must let go of e before it is freed.
        if (NthEventCacheEvent == e) NthEventCacheEvent = nullptr;
        if (Song.TrackEventCursors[track] == e) Song.TrackEventCursors[track] = prev;
        FreeEvRec(e);
        --Song.TrackVars->EventCount[track];
        --TotalEventCount;
        ++joined;
        // prev stays as it is, because it now precedes next directly.
        e = next;
        continue;
      }
      last[pitch] = e;
    }
    prev = e;
    e = next;
  }
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  if (joined == 0) {
    ShowFlashMessage(7000, PS(5895));
  } else {
    Song.SongModified = true;
    PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
    // The message gives the joined notes against the track's former event count, which includes
    // events that are not notes.
    ShowFlashMessage(7000, std::to_string(joined) + "/" + std::to_string(before) + " " + PS(5894) + " " +
                               TrackNames[track]);
  }
  return joined;
}

}  // namespace vx
