/*
 * Brings windows, displays and the track table into line with a song that has changed. After an
 * edit, the refresh messages the open windows and moves the tempo and meter cursors. A track's
 * leading program change and bank selects leave its event list and become its Patch and bank
 * values. The naming code then matches those values against the patch lists, so blank names can be
 * filled only once Patch is set. All of this works on shared state (Song, PatchNameVars,
 * TrackNames), with tracks numbered from 1.
 */
#include "mainwindow/song_refresh.h"

#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "core/window_handles.h"
#include "mainwindow/main_window_state.h"
#include "platform/beep.h"
#include "core/song_texts.h"
#include "settings/main_options.h"
#include "settings/ini_variables.h"
#include "settings/patch_names.h"
#include "editing/undo_history.h"
#include "transport/position_displays.h"
#include "transport/transport.h"

namespace vx {

TSongRefreshHooks SongRefreshHooks;

namespace {

// Skips a NullWindow handle, so callers can pass handles without testing them first.
void Send(HWND wnd, uint32_t msg, WPARAM w = 0) {
  if (wnd != NullWindow) SendMessage(wnd, msg, w, 0);
}

// Walks a track from its first event, handing each to take; take returns true
// to stop. The walk also ends at the last event and at the first event after
// tick 0 once ten events were seen.
template <typename Take>
void WalkLeadingEvents(int t, Take take) {
  int seen = 0;
  EvPntr e = Song.TrackEventHeads[t];
  while (e) {
    ++seen;
    // With twelve events at tick 0 and a thirteenth at tick 5, the twelve are handed out and the
    // walk ends at the thirteenth.
    if (seen > 10 && e->TimeStamp > 0) return;
    // The tail test and the next pointer are taken before the call because take may unlink the
    // event.
    const bool last = e == Song.TrackEventTails[t];
    EvPntr next = last ? nullptr : e->next;
    if (take(e)) return;
    if (last) return;
    e = next;
  }
}

}  // namespace

void RefreshWindowsAfterEdit() {
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->UpdateUndoMenus();
  for (HWND w : {TempoWindowHandle, MeterMapHandle, TrackSheetHandle, MixerHandle, BarsWindowHandle,
                 TracksWindowHandle, MainWin.SysexWindowHandle, MainWin.MarkersWindowHandle})
    Send(w, WM_USER + 1);
  Send(MainWindowHandle, WM_USER + 10, 1);
  Send(MainWin.GuitarWindowHandle, WM_USER + 6);
  Send(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1);
  // An edit of the maps (an undone tempo or meter change among them) moves
  // the bars From and Thru fall in and the tempo and meter at the position.
  if (Song.TimeVars && Song.Switches && Song.TempoVars && Song.MeterVars) {
    RefreshFromThruDisplays();
    // The tempo cursor goes to the current tick for the displays below. The chases to tick 0 must
    // stay after them, since they move the cursor away again.
    if (TempoHead) ChaseTempoToTick(Song.TimeVars->CurrentTick.load());
    UpdateTempoDisplay(true);
    UpdateMeterDisplay(true);
  }
  if (MeterHead) ChaseMeterToTick(0);
  if (TempoHead) ChaseTempoToTick(0);
  if (Song.TimeVars && Song.Switches) UpdateNowDisplay(false);
  if (SongRefreshHooks.UpdateDisplays) SongRefreshHooks.UpdateDisplays();
}

// Changes only tracks that have a channel and events and whose Patch is still -1. Storing the
// first program change ends the walk, so a later one stays in the track as an event.
void TakeInitialPatches() {
  if (!Song.TrackVars) return;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (Song.TrackVars->Channel[t] == 0 || Song.TrackVars->EventCount[t] == 0) continue;
    WalkLeadingEvents(t, [t](EvPntr e) {
      if (Song.TrackVars->Patch[t] == -1 && (e->EventType & 0xF0) == 0xC0) {
        Song.TrackVars->Patch[t] = static_cast<int8_t>(e->ByteB & 0x7F);
        UnlinkEvent(t, e);
        return true;
      }
      return false;
    });
  }
}

// 255 marks a bank byte not yet known. Controller 0 supplies the MSB and controller 32 the LSB,
// each once: a second controller 0 finds BankMSB filled and stays in the track.
void TakeInitialBanks() {
  if (!Song.TrackVars) return;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (Song.TrackVars->Channel[t] == 0 || Song.TrackVars->EventCount[t] == 0) continue;
    WalkLeadingEvents(t, [t](EvPntr e) {
      if ((e->EventType & 0xF0) == 0xB0) {
        if (e->ByteB == 0 && Song.TrackVars->BankMSB[t] == 255) {
          Song.TrackVars->BankMSB[t] = e->ByteC;
          UnlinkEvent(t, e);
        } else if (e->ByteB == 32 && Song.TrackVars->BankLSB[t] == 255) {
          Song.TrackVars->BankLSB[t] = e->ByteC;
          UnlinkEvent(t, e);
        }
      }
      return (Song.TrackVars->BankMSB[t] != 255 && Song.TrackVars->BankLSB[t] != 255) || Song.TrackVars->EventCount[t] == 0;
    });
  }
}

bool IsBlankName(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

namespace {

// A stored 0 means the track has no list of its own and follows the default.
int ListOfTrack(int track) {
  int list = PatchNameVars.TrackPatchList[static_cast<size_t>(track)];
  return list == 0 ? Ini.DefaultPatchList : list;
}

// Returns an index into the whole Entries array, not one counted from Base, or -1. The first match
// wins, and a bank byte of 255 matches any bank: Patch 5 with MSB 0 and LSB 255 takes the first
// named entry for program 5 whose MSB is 0.
int FindEntryInList(int list, int track) {
  if (list < 1 || list > PatchNameVars.PatchListCount || !Song.TrackVars || Song.TrackVars->Patch[track] < 0) return -1;
  const TPatchList& l = PatchNameVars.PatchLists[static_cast<size_t>(list)];
  const uint8_t msb = Song.TrackVars->BankMSB[track];
  const uint8_t lsb = Song.TrackVars->BankLSB[track];
  for (size_t i = l.Base; i < l.Entries.size() && i <= l.Last; ++i) {
    const TPatchEntry& e = l.Entries[i];
    if (e.Name.empty() || e.Program != static_cast<uint8_t>(Song.TrackVars->Patch[track])) continue;
    if ((msb == 255 || e.BankMSB == msb) && (lsb == 255 || e.BankLSB == lsb)) return static_cast<int>(i);
  }
  return -1;
}

bool PatchNamesOn() { return MainOptions.GetBool(MainOpt::FillBlankTrackNames) && PatchNameVars.PatchListCount > 0; }

}  // namespace

namespace {
int FindRefreshPatchEntry(int track) {
  if (track < 1 || track > kSongTrackCount) return -1;
  return FindEntryInList(ListOfTrack(track), track);
}
}  // namespace

std::string TrackNameFromPatch(int track, bool remember) {
  if (track < 1 || track > kSongTrackCount || !PatchNamesOn() || !Song.TrackVars || Song.TrackVars->Patch[track] < 0)
    return {};
  // Stored before the lookup, so the track keeps the default list even when that list has no name
  // for its patch.
  if (remember) PatchNameVars.TrackPatchList[static_cast<size_t>(track)] = static_cast<uint8_t>(Ini.DefaultPatchList);
  const int entry = FindEntryInList(Ini.DefaultPatchList, track);
  return entry < 0 ? std::string() : PatchNameVars.PatchLists[static_cast<size_t>(Ini.DefaultPatchList)].Entries[entry].Name;
}

void NameTracksFromPatches(bool force) {
  if (!PatchNamesOn() || !Song.TrackVars) return;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (Song.TrackVars->Patch[t] < 0 || !IsBlankName(TrackNames[t]) || FindRefreshPatchEntry(t) < 0) continue;
    // The track's present list has a name at this point, but with force the list may now change,
    // for example from 3 to a default of 1. The entry is therefore looked up again, and the name
    // stays blank if the new list lacks it.
    if (force || PatchNameVars.TrackPatchList[static_cast<size_t>(t)] == 0)
      PatchNameVars.TrackPatchList[static_cast<size_t>(t)] = static_cast<uint8_t>(Ini.DefaultPatchList);
    const int entry = FindRefreshPatchEntry(t);
    if (entry < 0) continue;
    TrackNames[t] = PatchNameVars.PatchLists[static_cast<size_t>(ListOfTrack(t))].Entries[entry].Name.substr(0, kTrackNameLength);
  }
}

void GoToFromOrThru(bool toFrom) {
  if (!Song.TimeVars || !Song.Switches) return;
  if (Song.Switches->Recording.load()) {
    MessageBeep(0);
    return;
  }
  // Playback stops before the position is stored, and the tracks are chased to the new tick before
  // the displays are updated.
  if (Song.Switches->SongPlaying.load()) StopPlayback(true);
  const int32_t tick = toFrom ? FromValue : ThruValue;
  Song.TimeVars->CurrentTick.store(tick);
  ChaseAllTracks(tick);
  UpdatePositionDisplays(0, false);
}

}  // namespace vx
