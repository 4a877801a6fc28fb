/*
 * Rebuilds as plain text what each song window should be telling, so that a test can compare it
 * with the window's own description as one string; every separator, space and line feed therefore
 * counts. Each builder takes the window's page, size or selection where it needs one, then reads
 * the shared song globals itself. The main window and lead sheet builders first call functions
 * that bring shared tempo, meter or print settings up to date, so they are more than plain reads.
 * When two texts differ, the last function turns them into a one-line message.
 */
#pragma once
// What each song window should show, computed from the song as it stands,
// in the words of the window's own DescribeShownState: a window whose
// description differs shows an older state. The window's own choices (its
// scroll place, the strips it lays out, the tracks a list shows) are taken
// from the window; everything of the song is taken from the song.
#include <QMdiSubWindow>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <set>
#include <string>
#include <utility>

#include "audiowork/editing/audio_regions.h"
#include "audiowork/editing/ui/audio_edit_window.h"
#include "chords/ui/chords_view.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "notation/engine/print_settings.h"
#include "notation/windows/leadsheet/ui/lead_sheet_window.h"
#include "notation/windows/ui/notation_print.h"
#include "notation/windows/ui/staff_window.h"
#include <memory>
#include <mutex>
#include "editing/meter_edits.h"
#include "editing/ui/map_list_window.h"
#include "mainwindow/ui/main_form.h"
#include "mixer/mixer_buses.h"
#include "mixer/ui/new_mixer_form.h"
#include "settings/time_texts.h"
#include "setup/ui/position_panels.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/pickup_bar.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/tempo_list.h"
#include "song/tempo_map.h"
#include "views/midi/bar_window_core.h"
#include "views/midi/marker_form_core.h"
#include "views/midi/track_sheet_core.h"
#include "views/midi/ui/bar_window.h"
#include "views/midi/ui/event_list.h"
#include "views/midi/ui/marker_form.h"
#include "views/midi/ui/track_sheet.h"
#include "views/tracks/track_display.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx::test {

inline std::string ExpectedTrackSheet(const TTrackWindow*) {
  std::string out;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    out += std::to_string(t) + ":";
    for (int c = 0; c < kTrackSheetColumns; ++c) out += (c ? "|" : "") + TrackSheetCellText(t, c);
    // Current wins over selected: a track that is both reads only " current", so the window must
    // word it in the same order.
    out += Song.TrackVars->CurrentTrack == t ? " current" : Song.TrackVars->Selected[t] ? " selected" : "";
    out += "\n";
  }
  return out;
}

inline std::string ExpectedMixer(const TNewMixerForm* w) {
  std::string out;
  for (int t = w->LeftTrack; t <= w->RightTrack; ++t) {
    // The range between the left and right track may include tracks without a strip; they give no
    // line at all.
    if (!w->StripOfTrack(t)) continue;
    const std::string& name = TrackNames[t];
    // An unnamed track 5 reads "5 - Untitled", the word coming from the message catalogue, while a
    // named one shows its name without the number.
    out += "track " + std::to_string(t) + ": name '" + (name.empty() ? std::to_string(t) + " - " + MixerText(2296, "Untitled") : name) + "'";
    if (Song.TrackVars->TrackType[t] == 1) {
      const int patch = Song.TrackVars->Patch[t];
      // A negative patch means none and reads "--". Otherwise the track's number base is added:
      // stored patch 39 with base 1 reads 40.
      out += " patch " + (patch < 0 ? std::string("--") : std::to_string(patch + GetPatchNumberBase(t)));
    }
    out += " port '" + TrackPortText(t) + "'";
    // PlayState 2 is the playing state; every other value reads as muted here, and in the Tracks
    // and audio edit texts too.
    out += std::string(" mute ") + (Song.TrackVars->PlayState[t] != 2 ? "1" : "0") + " solo " + (Song.TrackVars->Solo[t] ? "1" : "0");
    // Pan 0 plays as 1 (hard left), where the strip's knob stops.
    out += " volume " + std::to_string(Song.MixerTable.Volume[t]) + " pan " + std::to_string(std::max<int>(Song.MixerTable.Pan[t], 1) - 64) + "\n";
  }
  // isVisibleTo asks whether the strip would show if its panel did, so a Mixer hidden behind or
  // inside something else still lists its outputs.
  for (int p = w->LeftMaster; p <= w->RightMaster; ++p)
    if (const TMasterFrame* m = w->StripOfMaster(p); m && m->isVisibleTo(w->MasterStripPanel))
      out += "output " + AudioPortText(p) + ": '" + OutputPortStripName(p) + "'\n";
  return out;
}

inline std::string ExpectedTracksWindow(const TArrangerWindow* w) {
  std::string out;
  for (int t = w->TopTrack; t <= w->BottomTrack; ++t)
    if (w->StripOfTrack(t)) {
      // Pan runs the other way round from the Mixer's text and is not centred on zero: a stored
      // 100 reads 27 here and 36 in the Mixer.
      out += "track " + std::to_string(t) + ": name '" + TrackDisplayName(t) + "' volume " + std::to_string(Song.MixerTable.Volume[t]) +
             " pan " + std::to_string(127 - Song.MixerTable.Pan[t]);
      out += std::string(" mute ") + (Song.TrackVars->PlayState[t] != 2 ? "1" : "0") + " solo " + (Song.TrackVars->Solo[t] ? "1" : "0") + "\n";
    }
  return out;
}

// A track holds an event in [from, to).
inline bool HasEventIn(int t, int32_t from, int32_t to) {
  // The walk ends at the track's tail instead of trusting the tail's next pointer, and an empty
  // track has a null head. The same loop form is used for the other event and tempo lists below.
  // The whole track is scanned, so this test does not depend on time order.
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if (e->TimeStamp >= from && e->TimeStamp < to) return true;
  return false;
}

inline std::string ExpectedBars(const TBarWindow*) {
  std::string out = "from bar " + std::to_string(std::clamp(BarOfTick(FromValue), 0, 65535)) + " thru bar " +
                    std::to_string(std::clamp(BarOfTick(ThruValue), 0, 65535)) + ", first bar " +
                    std::to_string(BarWin.FirstVisibleBar) + "\n";
  const int columns = std::clamp(BarWin.DrawnBars, 0, kBarColumns);
  for (int t = std::max(1, BarWin.FirstVisibleTrack); t <= std::min(kSongTrackCount, BarWin.LastVisibleTrack); ++t) {
    // Types 2 and 3 are mono and stereo audio tracks; they get no row in this text.
    if (Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3) continue;
    out += "track " + std::to_string(t) + ": ";
    for (int c = 0; c < columns; ++c) {
      const int bar = BarWin.FirstVisibleBar + c;
      // The upper bound is the next bar's first tick and is excluded, so an event exactly on a
      // barline marks only the bar it begins. With first visible bar 5, column 2 tests bar 7.
      out += HasEventIn(t, BarFirstTick(bar), BarFirstTick(bar + 1)) ? '1' : '0';
    }
    out += "\n";
  }
  return out;
}

inline std::string ExpectedTempoMap() {
  std::string out;
  for (TempoRec* r = TempoHead; r; r = r == TempoTail ? nullptr : r->next) out += TempoListLine(*r, ShowSMPTE, BarNumberOffset) + "\n";
  return out;
}

inline std::string ExpectedMeterMap() {
  std::string out;
  for (const TMeterLine& line : ShownMeterLines()) out += FormatMeterLine(line, BarNumberOffset) + "\n";
  return out;
}

inline std::string ExpectedMarkers() {
  std::string out;
  for (int r = 0; r < MarkerGridRowCount(); ++r) out += MarkerCellText(r, 0) + "|" + MarkerCellText(r, 1) + "\n";
  return out;
}

// The page the list shows from its first event, made anew from the song.
inline std::string ExpectedEventList(const TEventList* w) {
  // A separate core is filled, so the window's own rows cannot leak into the expected text.
  // Selection, time mode and page size are copied before the recount and the fill, which work on
  // that state.
  TEventListCore core;
  std::copy(std::begin(w->Selected), std::end(w->Selected), std::begin(core.Selected));
  core.NumSelected = w->NumSelected;
  core.LastSelected = w->LastSelected;
  core.ShowMS = w->ShowMS;
  core.SetPageRows(w->MaxEvents);
  core.Recount();
  core.FillAtOrdinal(w->FirstOrdinal());
  std::string out;
  for (int r = 0; r < w->MaxEvents; ++r) {
    // Column 0 is left out and cells are trimmed, so padding makes no difference. Rows past the
    // last event still give a line of separators.
    for (int c = 1; c < w->DG1->columnCount(); ++c)
      out += (c > 1 ? "|" : "") + QString::fromStdString(core.Rows[size_t(r)].Cells[size_t(c)]).trimmed().toStdString();
    out += "\n";
  }
  return out;
}

// The shown tempo reads as the tempo in force at the play position, to the
// thousandth (the panel's own format kept when the value agrees).
inline std::string ExpectedMainWindow(const TMainForm* form) {
  const int32_t now = Song.TimeVars->CurrentTick.load();
  // The chase comes first because BPM is read from the shared tempo state, which may still stand
  // at another position. The meter is chased the same way before it is read.
  ChaseTempoToTick(now);
  const double bpm = Song.TempoVars->BPM;
  ChaseMeterToTick(now);
  uint8_t n = Song.MeterVars->Numerator, d = Song.MeterVars->Denominator;
  // At the first measure or before it, the meter shown for measure 1, if there is one, replaces
  // the chased meter.
  if (Song.MeterVars->MeasureOffset <= 1)
    if (const MeterRec* shown = ShownMeterAtMeasure(1)) n = shown->Numerator, d = shown->Denominator;
  const std::string shownTempo = form->PositionPanels->TempoButton()->text().toStdString();
  std::string tempo = shownTempo;
  // With 120 in force, a shown "120.00" is kept as it is. A shown 119.99 is off by 0.01, so the
  // text becomes "120.000" and the comparison fails. Text that is no number parses as 0 and fails
  // likewise.
  if (std::fabs(std::atof(shownTempo.c_str()) - bpm) > 0.0015) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", bpm);
    tempo = buf;
  }
  const std::string from = ShowSMPTE ? TicksToSmpteText(FromValue) : TicksToBarBeatTickText(FromValue);
  const std::string thru = ShowSMPTE ? TicksToSmpteText(ThruValue) : TicksToBarBeatTickText(ThruValue);
  // The range panels read in bars, beats and ticks even when SMPTE is on; only the from and thru
  // texts switch.
  return "from " + from + " thru " + thru + "\ntempo " + tempo + " meter " + std::to_string(n) + "/" + std::to_string(d) +
         "\nrange panels " + TicksToBarBeatTickText(FromValue) + " - " + TicksToBarBeatTickText(ThruValue) + "\n";
}

inline std::string ExpectedAudioEdit(const TAudioEditWindow* w) {
  const int t = w->TrackNumber;
  const std::string& name = TrackNames[t];
  std::string out = "track " + std::to_string(t) + ": '" + std::to_string(t) + " - " + (name.empty() ? PS(2296) : name) + "' mute " +
                    (Song.TrackVars->PlayState[t] != 2 ? "1" : "0") + " solo " + (Song.TrackVars->Solo[t] ? "1" : "0") + "\nregions";
  // The track's regions that reach into the ticks on screen, each channel of
  // an audio track (the right one of a stereo track after the left).
  const uint8_t type = Song.TrackVars->TrackType[t];
  if (type == 2 || type == 3)
    for (int slot : {t, t + kSongTrackCount}) {
      // The slot kSongTrackCount above the track holds the right channel, which counts only for a
      // stereo track (type 3).
      if (slot != t && type != 3) continue;
      for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
        if (e->EventType != kAudioEventType) continue;
        // Leaving the loop here relies on the track's events being in time order.
        if (e->TimeStamp > w->ScreenThru) break;
        int64_t end;
        {
          // The tempo lock covers only the end tick's computation and is released before the text
          // is built.
          std::lock_guard<std::mutex> lock(TempoLock);
          end = RegionEndTickByBytes(e);
        }
        // Both screen edges are inclusive: a region ending exactly on ScreenFrom is still listed.
        if (end >= w->ScreenFrom) out += " " + std::to_string(slot) + ":" + std::to_string(e->TimeStamp) + "-" + std::to_string(end);
      }
    }
  return out + "\n";
}

inline std::string ExpectedNotation(const TStaffWindow* w) {
  const int t = w->TrackNumber;
  const std::string& name = TrackNames[t];
  std::string out = "track " + std::to_string(t) + ": '" + std::to_string(t) + " - " + (name.empty() ? PS(2296) : name) + "'\n";
  // The notes of the track whose start, rounded to the window's grid, lies
  // in the ticks the window has on screen.
  const int32_t from = w->ShownFromTick(), to = w->ShownToTick(), grid = w->ShownGridTicks();
  // The set sorts by tick, then pitch, and merges doubles: two notes of one pitch on the same tick
  // count once.
  std::set<std::pair<int32_t, int32_t>> notes;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
    // Rounds to the nearest grid line, halves upward: with grid 120, tick 170 goes to 120 and tick
    // 180 to 240. The grid must not be zero. Only the range test uses the rounded tick; the text
    // gives the real one.
    const int32_t placed = (e->TimeStamp + grid / 2) / grid * grid;
    // A note-on with velocity 0 is a note-off in MIDI, so it is not counted.
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0 && placed >= from && placed < to) notes.insert({e->TimeStamp, e->ByteB & 0x7F});
  }
  out += "ticks " + std::to_string(from) + "-" + std::to_string(to) + ": " + std::to_string(notes.size()) + " notes";
  for (const auto& [tick, pitch] : notes) out += " " + std::to_string(tick) + ":" + std::to_string(pitch);
  return out + "\n";
}

// The lead sheet's pages walked again from the song at the window's size.
inline std::string ExpectedLeadSheet(const TLeadSheetWindow* w) {
  LoadPrintSettingsFromSong();
  // Each side is raised to at least 200 on its own: 150 by 600 becomes 200 by 600. The size
  // decides the page breaks, so it must match the window's.
  const QSize size = w->Canvas ? w->Canvas->size().expandedTo(QSize(200, 200)) : QSize(800, 900);
  auto walk = std::make_unique<TNotationPagePrinter>(w->TrackNumber, StaffWin.ShowNotationMode != 0, LeadSheetPageSettings());
  if (w->FnNumTracksSelected() >= 2) walk->SetTracks(w->SystemTracks());
  walk->PrintSetup(nullptr, size.width(), size.height(), 96);
  std::vector<int32_t> first;
  int32_t page = 0;
  // The page cap ends the walk should the printer never report that it is finished.
  while (!walk->Finished() && page < 3001) {
    ++page;
    const size_t before = walk->Lines.size();
    walk->PrintPage(nullptr, page);
    // Lines grows across pages, so the entry at the old size is this page's first line. A page
    // that adds no line is counted but gives no first bar.
    if (walk->Lines.size() > before) first.push_back(walk->Lines[before].FirstMeasure);
  }
  // A walk without any line still reads as one page starting at bar 1.
  if (first.empty()) first.push_back(1);
  std::string out = "track " + std::to_string(w->TrackNumber) + ": last bar " + std::to_string(std::max<int32_t>(walk->PrintEndMeasure, 1)) +
                    ", pages " + std::to_string(std::max(page, 1)) + ", first bars";
  for (int32_t bar : first) out += " " + std::to_string(bar);
  return out + "\n";
}

// The bars the chord sheet has in view, each as the song has it now.
inline std::string ExpectedChordSheet(const TChordsView* w) {
  std::string out;
  // Bars below 1 are skipped and the last shown bar is included; a view ending before bar 1 gives
  // an empty text.
  for (int32_t bar = std::max(w->ShownFirstBar(), 1); bar <= w->ShownLastBar(); ++bar) out += ChordSheetBarText(bar) + "\n";
  return out;
}

// The first line where two descriptions differ, for a failure's text.
inline std::string FirstDifference(const std::string& want, const std::string& shown) {
  std::istringstream a(want), b(shown);
  std::string x, y;
  for (int line = 1;; ++line) {
    const bool ha = bool(std::getline(a, x)), hb = bool(std::getline(b, y));
    if (!ha && !hb) return "(same)";
    // A failed getline can leave the previous line in the string, so it is overwritten before the
    // comparison.
    if (!ha) x = "(nothing)";
    if (!hb) y = "(nothing)";
    if (x != y) return "line " + std::to_string(line) + ": song holds \"" + x + "\", window shows \"" + y + "\"";
  }
}

}  // namespace vx::test
