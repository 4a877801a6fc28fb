/*
 * Decides for each track whether it carries drums or bass and solos those that do. Drums are
 * judged by channel; bass by track name, then patch name, then by walking the notes in groups.
 * That walk runs through NextNoteGroup, which adds to the shared Counters and moves both the
 * track's cursor and the song's current tick. The command therefore stops playback first and
 * restores the position afterwards.
 */
#include "mainwindow/rhythm_solo.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/song_texts.h"
#include "core/text_helpers.h"
#include "core/time_rounding.h"
#include "core/window_handles.h"
#include "mainwindow/main_window_state.h"
#include "settings/ini_variables.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "transport/transport.h"

namespace vx {

namespace {

// The counters of one IsBassTrack run.
struct TGroupCounters {
  int32_t Notes = 0;
  int32_t Groups = 0;
  int64_t PitchSum = 0;
  // False lets the first step examine the head event itself; later steps advance before looking.
  // It must be reset together with the cursor.
  bool FirstLooked = false;
} Counters;

bool IsNoteOn(const EvRec* e) { return (e->EventType & 0xF0) == 0x90; }

bool NamesBass(const std::string& name) {
  const std::string u = UpperCaseChars(name);
  // BASSOON anywhere rules the name out, even if BASS also stands alone in it.
  return u.find("BASS") != std::string::npos && u.find("BASSOON") == std::string::npos;
}

double SongStartTempo() { return TempoHead ? TempoHead->Tempo : 120.0; }

}  // namespace

bool MostNotesOnDrumChannel(int track) {
  if (track < 1 || track > kSongTrackCount || !Song.TrackEventHeads[track]) return false;
  int32_t notes = 0, drums = 0;
  const EvPntr last = Song.TrackEventTails[track];
  for (EvPntr e = Song.TrackEventHeads[track];; e = e->next) {
    if (e == last && e != Song.TrackEventHeads[track]) break;
    if (IsNoteOn(e)) {
      ++notes;
      // The low four bits count channels from 0, DrumChannel from 1: type 0x99 gives 9 + 1 = 10. A
      // DrumChannel of 0 matches no note here.
      if ((e->EventType & 0x0F) + 1 == Ini.DrumChannel) ++drums;
    }
    if (e == last) break;
  }
  // No note-on: no share to judge by.
  return notes > 0 && drums * 100 >= notes * 95;
}

bool IsDrumTrack(int track) {
  return (Song.TrackVars->Channel[track] == Ini.DrumChannel && Ini.DrumChannel != 0) || MostNotesOnDrumChannel(track);
}

// Collects one group into Counters and leaves the cursor on its last note. A note joins if it lies
// within h ticks of the previous note and l ticks of the group's first. With h = 20 and l = 30,
// notes at 0, 15 and 28 form one group; one at 35 starts the next, being 35 ticks past the start.
void NextNoteGroup(int track, int window) {
  if (Song.Switches && Song.Switches->ClockRunning.load()) return;
  if (track < 1 || track > kSongTrackCount || !Song.TrackEventHeads[track] || Song.TrackVars->EventCount[track] == 0) return;
  int32_t h, l;
  if (window == 0) {
    h = MsToTicksA(SongStartTempo());
    l = MsToTicksB(SongStartTempo());
  } else {
    const int64_t ppq = Song.TempoVars->PPQ;
    h = static_cast<int32_t>(RoundHalfEven(window * ppq / 120.0L));
    // The span is rounded to a whole number before scaling: window 20 at PPQ 120 gives h = 20 and
    // l = 30.
    l = static_cast<int32_t>(RoundHalfEven(RoundHalfEven(window * 1.5L) * ppq / 120.0L));
  }
  EvPntr& cursor = Song.TrackEventCursors[track];
  const EvPntr last = Song.TrackEventTails[track];
  if (!cursor) cursor = Song.TrackEventHeads[track];
  int32_t groupStart = -1, lastTick = 0;
  EvPntr lastNote = nullptr;
  for (;;) {
    if (!Counters.FirstLooked) {
      Counters.FirstLooked = true;
    } else {
      if (cursor == last) break;
      cursor = cursor->next;
    }
    const EvPntr e = cursor;
    if (IsNoteOn(e) && (groupStart < 0 || e->TimeStamp - groupStart <= l) &&
        (!lastNote || e->TimeStamp - lastTick <= h)) {
      ++Counters.Notes;
      Counters.PitchSum += e->ByteB;
      lastTick = e->TimeStamp;
      lastNote = e;
      if (groupStart < 0) groupStart = e->TimeStamp;
    }
    if (e == last) break;
    if (lastNote && (e->next->TimeStamp - lastTick > h || e->next->TimeStamp - groupStart > l)) break;
  }
  if (lastNote) {
    // Events scanned after the last note are passed again by the next call. With no note found,
    // the cursor stays on the tail, which ends IsBassTrack's loop.
    cursor = lastNote;
    ++Counters.Groups;
  }
  Song.TimeVars->CurrentTick = cursor->TimeStamp;
}

bool IsBassTrack(int track) {
  if (track < 1 || track > kSongTrackCount || !Song.TrackEventHeads[track]) return false;
  if (NamesBass(TrackNames[track])) return true;
  std::string patch;
  GetPatchDisplayName(track, Song.TrackVars->Patch[track], Song.TrackVars->BankMSB[track], patch, Song.TrackVars->BankLSB[track]);
  if (NamesBass(patch)) return true;
  Counters = TGroupCounters{};
  // Cursor and Counters start over together, or the totals would mix two tracks.
  Song.TrackEventCursors[track] = Song.TrackEventHeads[track];
  do {
    NextNoteGroup(track, 0);
  } while (Song.TrackEventCursors[track] != Song.TrackEventTails[track]);
  // A track without notes has no average pitch.
  if (Counters.Notes == 0) return false;
  const int64_t average = Counters.PitchSum / Counters.Notes;
  // Chords lower the ratio: 100 notes in 92 groups give 0.92 and pass, in 50 groups 0.5 and fail.
  // The average is cut to a whole number, so 36.9 counts as 36.
  return static_cast<double>(Counters.Groups) / Counters.Notes >= 0.9 && average < 37;
}

void SoloMatchingInstrumentTracks() {
  const bool wasPlaying = Song.Switches && Song.Switches->ClockRunning.load();
  // NextNoteGroup returns at once while the clock runs, so IsBassTrack's loop would never reach
  // the tail.
  if (wasPlaying) StopPlayback(false);
  const int32_t position = Song.TimeVars->CurrentTick.load();
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Solo[t] = false;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackVars->TrackType[t] == 1 && Song.TrackVars->EventCount[t] > 0 && (IsDrumTrack(t) || IsBassTrack(t)))
      Song.TrackVars->Solo[t] = true;
  for (HWND w : {CopyChordsOpts.ChordsWindowHandle, TrackSheetHandle, BarsWindowHandle, TracksWindowHandle})
    PostMessage(w, WM_USER + 1, 0, 0);
  PostMessage(MainWindowHandle, WM_USER + 7, 0, 0);
  // The note scan moved the current tick, so the saved position goes back before the chase and the
  // restart.
  Song.TimeVars->CurrentTick = position;
  ChaseAllTracks(position);
  if (wasPlaying) StartPlayback();
}

}  // namespace vx
