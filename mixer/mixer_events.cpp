/*
 * Copies the mixer table's volume, pan, reverb and chorus values into the tracks as controller
 * events at the current tick, and strips those controllers out again. Both commands walk the song
 * tracks under a wait cursor, skip tracks without events, and end in one shared step that recounts
 * the song, chases the tracks and posts refreshes to the windows. Both return 0 at once while the
 * song has no track or time variables.
 */
#include "mixer/mixer_events.h"

#include "song/event_list.h"
#include "song/shared_globals.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "mixer/mixer_output.h"
#include "platform/messages.h"
#include "settings/song_settings.h"
#include "transport/transport.h"
#include "song/mixer_table.h"

namespace vx {

TMixerEventHooks MixerEventHooks;

namespace {

bool IsMixerEventController(uint8_t c) {
  for (uint8_t m : kMixerEventControllers)
    if (m == c) return true;
  return false;
}

// Controller 93 is served by the default branch, as any other number would be, so callers pass
// only values from kMixerEventControllers.
uint8_t TableValue(int track, uint8_t controller) {
  switch (controller) {
    case 7: return Song.MixerTable.Volume[track];
    case 10: return Song.MixerTable.Pan[track];
    case 91: return Song.MixerTable.ReverbOrAux1Send[track];
    default: return Song.MixerTable.ChorusOrAux2Send[track];
  }
}

void Post(HWND w, uint32_t msg, WPARAM wp) {
  if (w != NullWindow) PostMessage(w, msg, wp, 0);
}

// What both buttons do once the tracks changed: the song's end and counts,
// the play cursors, and the windows that show events.
void AfterMixerEventsChanged(int32_t tick) {
  UpdateSongEnd();
  RecountMidiTracks();
  Song.SongModified = true;
  ChaseAllTracks(tick);
  Post(TrackSheetHandle, WM_USER + 1, 0);
  Post(BarsWindowHandle, WM_USER + 1, 0);
  Post(TracksWindowHandle, WM_USER + 1, 0);
  Post(MainWindowHandle, WM_USER + 10, 1);
}

}  // namespace

EvPntr FindControllerEventAtTick(int track, uint8_t statusKind, uint8_t controller, int32_t tick) {
  if (track < 1 || track > kTrackSlotCount) return nullptr;
  ChaseAllTracks(tick);
  // The tail is tested before next is followed, so the walk ends at the track's own tail. Stopping
  // at the first later time stamp relies on the list being in tick order.
  for (EvPntr e = Song.TrackEventHeads[track]; e && e->TimeStamp <= tick;
       e = e == Song.TrackEventTails[track] ? nullptr : e->next) {
    if (e->TimeStamp == tick && (e->EventType & 0xF0) == statusKind && e->ByteB == controller) return e;
  }
  return nullptr;
}

int InsertMixerSnapshot() {
  if (!Song.TrackVars || !Song.TimeVars) return 0;
  const int32_t tick = Song.TimeVars->CurrentTick.load();
  int inserted = 0;
  SetWaitCursor(true);
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (!TrackHoldsEvents(t)) continue;
    // The track's channel (a MIDI track's own; an audio track's events use 0).
    const uint8_t c = Song.TrackVars->TrackType[t] == 1 ? static_cast<uint8_t>(TrackMidiChannel(t) - 1) : 0;
    for (uint8_t controller : kMixerEventControllers) {
      // An event already at this tick keeps its value, even if the table now differs, and it is
      // not counted as inserted.
      if (FindControllerEventAtTick(t, 0xB0, controller, tick)) continue;
      if (InsertEvent(t, static_cast<uint8_t>(0xB0 + c), controller, TableValue(t, controller), tick, 0, false))
        ++inserted;
    }
  }
  AfterMixerEventsChanged(tick);
  SetWaitCursor(false);
  return inserted;
}

int DeleteMixerEvents() {
  if (!Song.TrackVars || !Song.TimeVars) return 0;
  SetWaitCursor(true);
  // With no hook installed the deletion goes on without an undo level. A refusal leaves before any
  // event is touched and must restore the cursor itself.
  if (MixerEventHooks.TakeDeleteUndo && !MixerEventHooks.TakeDeleteUndo()) {
    SetWaitCursor(false);
    return -1;
  }
  int deleted = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (!TrackHoldsEvents(t) || !(Song.TrackVars->Selected[t] || t == Song.TrackVars->CurrentTrack)) continue;
    EvPntr e = Song.TrackEventHeads[t];
    while (e) {
      if ((e->EventType & 0xF0) == 0xB0 && IsMixerEventController(e->ByteB)) {
        // UnlinkEvent keeps the head, tail, cursor and counts right and
        // returns the follower (nil at the end).
        e = UnlinkEvent(t, e);
        ++deleted;
      } else {
        e = e == Song.TrackEventTails[t] ? nullptr : e->next;
      }
    }
  }
  AfterMixerEventsChanged(Song.TimeVars->CurrentTick.load());
  SetWaitCursor(false);
  return deleted;
}

bool RecordMixerMovesOnly() { return SongSettings.GetByte(kRecordOnlyMixerMoves) != 0; }

void SetRecordMixerMovesOnly(bool only) { SongSettings.SetByte(kRecordOnlyMixerMoves, only ? 1 : 0); }

}  // namespace vx
