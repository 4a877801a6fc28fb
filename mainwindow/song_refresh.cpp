#include "mainwindow/song_refresh.h"

#include "core/dialog_globals.h"
#include "core/event_list.h"
#include "core/meter_map.h"
#include "core/shared_globals.h"
#include "core/tempo_map.h"
#include "core/window_handles.h"
#include "mainwindow/main_window_state.h"
#include "platform/beep.h"

namespace vx {

TSongRefreshHooks SongRefreshHooks;

namespace {

void Send(HWND wnd, uint32_t msg, WPARAM w = 0) {
  if (wnd != NullWindow) SendMessage(wnd, msg, w, 0);
}

// Walks a track from its first event, handing each to take; take returns true
// to stop. The walk also ends at the last event and at the first event after
// tick 0 once ten events were seen.
template <typename Take>
void WalkLeadingEvents(int t, Take take) {
  int seen = 0;
  EvPntr e = TrackEventHeads[t];
  while (e) {
    ++seen;
    if (seen > 10 && e->TimeStamp > 0) return;
    const bool last = e == TrackEventTails[t];
    EvPntr next = last ? nullptr : e->next;
    if (take(e)) return;
    if (last) return;
    e = next;
  }
}

}  // namespace

void RefreshAfterEdit() {
  if (SongRefreshHooks.UpdateUndoControls) SongRefreshHooks.UpdateUndoControls();
  for (HWND w : {TempoMapHandle, MeterMapHandle, TrackSheetHandle, MixerHandle, BarsWindowHandle,
                 TracksWindowHandle, SysexWindowHandle, MarkersWindowHandle})
    Send(w, WM_USER + 1);
  Send(MainWindowHandle, WM_USER + 10, 1);
  Send(GuitarWindowHandle, WM_USER + 6);
  Send(ChordsWindowHandle, WM_USER + 1);
  if (MeterHead) ChaseMeterToTick(0);
  if (TempoHead) ChaseTempoToTick(0);
  if (SongRefreshHooks.UpdateDisplays) SongRefreshHooks.UpdateDisplays();
}

void TakeInitialPatches() {
  if (!TrackVars) return;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (TrackVars->Channel[t] == 0 || TrackVars->EventCount[t] == 0) continue;
    WalkLeadingEvents(t, [t](EvPntr e) {
      if (TrackVars->Patch[t] == -1 && (e->EventType & 0xF0) == 0xC0) {
        TrackVars->Patch[t] = static_cast<int8_t>(e->ByteB & 0x7F);
        UnlinkEvent(t, e);
        return true;
      }
      return false;
    });
  }
}

void TakeInitialBanks() {
  if (!TrackVars) return;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (TrackVars->Channel[t] == 0 || TrackVars->EventCount[t] == 0) continue;
    WalkLeadingEvents(t, [t](EvPntr e) {
      if ((e->EventType & 0xF0) == 0xB0) {
        if (e->ByteB == 0 && TrackVars->BankMSB[t] == 255) {
          TrackVars->BankMSB[t] = e->ByteC;
          UnlinkEvent(t, e);
        } else if (e->ByteB == 32 && TrackVars->BankLSB[t] == 255) {
          TrackVars->BankLSB[t] = e->ByteC;
          UnlinkEvent(t, e);
        }
      }
      return (TrackVars->BankMSB[t] != 255 && TrackVars->BankLSB[t] != 255) || TrackVars->EventCount[t] == 0;
    });
  }
}

bool IsBlankName(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

void GoToFromOrThru(bool toFrom) {
  if (!TimeVars || !Switches) return;
  if (Switches->Recording.load()) {
    MessageBeep(0);
    return;
  }
  if (Switches->SongPlaying.load() && SongRefreshHooks.StopPlayback) SongRefreshHooks.StopPlayback(true);
  const int32_t tick = toFrom ? FromValue : ThruValue;
  TimeVars->CurrentTick.store(tick);
  ChaseAllTracks(tick);
  if (SongRefreshHooks.UpdateDisplays) SongRefreshHooks.UpdateDisplays();
}

}  // namespace vx
