// The program's side of editing from the staff: the services the notation
// windows' edits call (sending notes, the event dialog, the settings file,
// the From/Thru displays), the lyric box's group steps, and the notation
// options dialog behind the window's Opt button.
#include "mainwindow/ui/main_form_staffwin.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audiowork/editing/ui/audio_edit_hooks.h"
#include "core/window_handles.h"
#include "editing/data_filter.h"
#include "editing/ui/event_dialogs.h"
#include "engine/vxseq32.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/program_install.h"
#include "notation/engine/ui/lyric_edit.h"
#include "notation/engine/ui/staff_drawing.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "notation/engine/ui/transpose_menu.h"
#include "notation/windows/ui/staff_window.h"
#include "settings/ini_settings.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "transport/position_displays.h"
#include "views/midi/bar_window_core.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

int32_t Ppq() { return Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120; }
bool IsNote(const EvRec* e) { return e->EventType >= 0x90 && e->EventType <= 0x9F && e->ByteC > 0; }

void SendOne(int32_t track, const EvRec& e) {
  EvRec copy = e;
  copy.next = nullptr;
  ForegroundSendMidiEvent(&copy, false, track, MainOptions.GetByte(MainOpt::AudioDriver));
}

}  // namespace

bool StepTrackToNoteGroup(int32_t track, bool forward, int32_t groupDistance) {
  if (track < 1 || track > kTrackSlotCount || !Song.TimeVars || !Song.TrackEventHeads[track]) return false;
  const int32_t d = std::max(1, static_cast<int32_t>(std::lround(groupDistance * Ppq() / 120.0)));
  const int32_t cur = Song.TimeVars->CurrentTick.load();
  std::vector<EvPntr> notes;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    if (IsNote(e)) notes.push_back(e);
  if (notes.empty()) return false;
  // The group the position stands in (a note within the distance of it).
  bool onGroup = false;
  for (EvPntr e : notes)
    if (std::abs(e->TimeStamp - cur) < d) onGroup = true;
  int32_t target = -1;
  if (forward) {
    for (EvPntr e : notes)
      if (e->TimeStamp > cur + (onGroup ? d - 1 : 0)) {
        target = e->TimeStamp;
        break;
      }
  } else {
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
      if ((*it)->TimeStamp < cur - (onGroup ? d - 1 : 0)) {
        target = (*it)->TimeStamp;
        break;
      }
    if (target >= 0) {
      // Back to the first note of that group.
      for (auto it = notes.rbegin(); it != notes.rend(); ++it)
        if ((*it)->TimeStamp < target && target - (*it)->TimeStamp < d) target = (*it)->TimeStamp;
    }
  }
  if (target < 0) return false;
  Song.TimeVars->CurrentTick = target;
  ChaseAllTracks(target);
  ChaseTempoToTick(target);
  ChaseMeterToTick(target);
  // The group sounds briefly.
  std::vector<EvRec> group;
  for (EvPntr e : notes)
    if (e->TimeStamp >= target && e->TimeStamp < target + d) group.push_back(*e);
  for (const EvRec& e : group) SendOne(track, e);
  if (!group.empty())
    QTimer::singleShot(200, [track, group] {
      for (EvRec e : group) {
        e.ByteC = 0;
        SendOne(track, e);
      }
    });
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 4, 0, 0);
  return true;
}

LRESULT StaffGroupStepMessage(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  const int32_t distance = static_cast<int32_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
  const bool found = StepTrackToNoteGroup(static_cast<int32_t>(wParam), msg == WM_USER + 23, distance);
  return found ? 1 : 0;
}

void InstallStaffEditing() {
  StaffEditHooks.SendEvent = [](int32_t track, const EvRec& e) { SendOne(track, e); };
  StaffEditHooks.Wait = [](int32_t ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
  StaffEditHooks.WriteSettings = [] { WriteIniSettings(); };
  TransposeMenuHooks.ReconfigureGuitar = [] {
    if (MainWin.GuitarWindowHandle != NullWindow) SendMessage(MainWin.GuitarWindowHandle, WM_USER + 6, 1, 0);
  };
  TransposeMenuHooks.RedrawChordSheet = [] {
    if (CopyChordsOpts.ChordsWindowHandle != NullWindow) SendMessage(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1, 0, 0);
  };
  // A drag on a staff: the window's track became current with no track
  // selected; the bars, tracks and chord windows show the new range.
  StaffEditHooks.RegionChanged = [] {
    if (Song.TrackVars && Song.TrackVars->CurrentTrack != BarWin.PreviousCurrentTrack) {
      BarWin.TrackSelectState = 0;
      if (BarWindowHooks.CurrentTrackChanged) BarWindowHooks.CurrentTrackChanged();
      BarWin.PreviousCurrentTrack = Song.TrackVars->CurrentTrack;
    }
    CalcFromThruBars();
    for (HWND w : {CopyChordsOpts.ChordsWindowHandle, BarsWindowHandle, TracksWindowHandle})
      if (w != NullWindow) SendMessage(w, WM_USER + 1, 0, 0);
    RefreshFromThruDisplays();
  };
  StaffEditHooks.SelectionsCleared = [](HWND sender) {
    BarWin.TrackSelectState = 0;
    const auto send = [](HWND w, uint32_t msg, WPARAM wp = 0, LPARAM lp = 0) {
      if (w != NullWindow) SendMessage(w, msg, wp, lp);
    };
    send(TrackSheetHandle, WM_USER + 1);
    send(BarsWindowHandle, WM_USER + 8);
    send(TracksWindowHandle, WM_USER + 8);
    send(MixerHandle, WM_USER + 6);
    // The other edit windows redraw; the staff window that was dragged on is left alone.
    send(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(sender));
  };
  StaffEditHooks.RunEventDialog = [](EvRec& e, uint8_t& noteType, int32_t track) -> int {
    const uint8_t r = RunEventEditDialog(&e, nullptr, 49251, &noteType, track, false, false);
    return r == 1 ? 1 : r == 255 ? 2 : 0;
  };
  // The lyric box steps by the notation's note groups (WM_USER+23/+24 of the
  // main window belong to the guitar view's group steps).
  LyricHooks.StepGroup = [](int32_t track, bool forward, int32_t distance) {
    return StepTrackToNoteGroup(track, forward, distance);
  };
  // Cut's notation filter takes the pitch range dragged over a staff.
  GetNotationHighlightRange = [](uint8_t& low, uint8_t& high) {
    if (StaffDraw.FromThruLowNote != 255) low = StaffDraw.FromThruLowNote;
    if (StaffDraw.FromThruHighNote != 255) high = StaffDraw.FromThruHighNote;
  };
  // A highlight started in the Tracks or an audio edit window ends the note range.
  const auto clearRange = [] {
    StaffDraw.FromThruLowNote = 255;
    StaffDraw.FromThruHighNote = 255;
  };
  ArrangerServices.ClearNotationPitchRange = clearRange;
  AudioEditHooks.ClearNotationPitchRange = clearRange;
  IsNotationPitchRangeHighlighted = [] {
    TMainForm* form = MainForm();
    QMdiSubWindow* sub = form && form->ClientArea ? form->ClientArea->activeSubWindow() : nullptr;
    const auto set = [](uint8_t note) { return note > 0 && note != 255; };
    return sub && qobject_cast<TStaffWindow*>(sub->widget()) && set(StaffDraw.FromThruLowNote) &&
           set(StaffDraw.FromThruHighNote);
  };
}

}  // namespace vx
