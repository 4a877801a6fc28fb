/*
 * Rebuilds the tempo and meter maps from a track of click notes, so that bars and beats fall on
 * the clicks while the music keeps its timing. AlignMusicToClickTrack first checks and asks, then
 * opens an undo level, stores event and chord times in milliseconds, replaces the maps, and
 * computes ticks again from those times. The stored milliseconds are the fixed reference: the
 * steps between saving and restoring may change ticks but not times. The steps share TAlignRun and
 * the track cursors in Song, and their order matters because each relies on the maps left by the
 * one before.
 */
#include "editing/align_click_track.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/base/audio_time.h"
#include "audiowork/editing/audio_undo.h"
#include "core/error_box_hook.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/audio_cut.h"
#include "editing/click_track.h"
#include "editing/meter_edits.h"
#include "editing/range_helpers.h"
#include "editing/undo_history.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"

namespace vx {

uint8_t AlignTempoMode = 1;

namespace {

constexpr uint8_t kAlignUndoCommand = 21;
// 66 % 12 is 6, which ValidClickPitch rejects, so removing inferred beats by pitch cannot take out
// a valid click.
constexpr uint8_t kInferredBeatPitch = 66;
// Serves both as "to the end" for ranges and as the highest tick an event may be restored to.
constexpr int32_t kWholeSong = 0xFFFFFF;

// Values shared by the steps of one alignment.
struct TAlignRun {
  // N is the beat count of the starting meter, at least 1. FirstClickMs is the time of the first
  // click, and LeadMs the length of the first clicked bar, 0 while unknown.
  int Click = 0;
  int32_t N = 4;
  double FirstClickMs = 0;
  double LeadMs = 0;
};

bool IsNoteOn(const EvRec* e) { return (e->EventType & 0xF0) == 0x90; }
// A track ends at its tail, whatever the tail's next pointer holds; e must not be null.
EvPntr After(int slot, EvPntr e) { return e == Song.TrackEventTails[slot] ? nullptr : e->next; }
bool HasEvents(int slot) { return Song.TrackEventHeads[slot] != nullptr; }
bool IsMidiTrack(int slot) { return Song.TrackVars->TrackType[slot] == 1; }
bool ValidClickPitch(const EvRec* e) {
  const int p = e->ByteB % 12;
  return p == 0 || p == 4 || p == 7;
}

int32_t RoundHalfEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

EvPntr NextClickAfter(int slot, EvPntr e) {
  for (EvPntr p = After(slot, e); p; p = After(slot, p))
    if (IsClickEvent(p)) return p;
  return nullptr;
}

// Gathers all findings in one pass, then warns once per kind; the first refusal stops the
// alignment, and a missing callback counts as consent.
bool CheckClickNotes(int c, int32_t from, int32_t thru, const TAlignQuestions& ask) {
  if (!HasEvents(c)) return true;
  ChaseAllTracks(from);
  const int32_t ppq = Song.TempoVars->PPQ;
  bool invalid = false, tooClose = false, tooFar = false;
  EvPntr prevClick = nullptr;
  for (EvPntr e = Song.TrackEventCursors[c]; e && e->TimeStamp <= thru; e = After(c, e)) {
    if (!IsNoteOn(e)) continue;
    if (!ValidClickPitch(e)) {
      invalid = true;
      // A wrong pitch does not become prevClick, so gaps are measured between valid clicks only.
      continue;
    }
    if (prevClick) {
      const int32_t gap = e->TimeStamp - prevClick->TimeStamp;
      // With a PPQ of 120, a gap of 15 ticks or less is too close; 480 or more is too far for a
      // beat click, and 5760 or more for a bar click.
      if (gap <= ppq / 120.0 * 15) tooClose = true;
      if (IsBarClick(e) ? gap >= 48 * ppq : gap >= 4 * ppq) tooFar = true;
    }
    prevClick = e;
  }
  auto warn = [&ask](int id) { return !ask.WarnOkCancel || ask.WarnOkCancel(PS(id)); };
  if (invalid && !warn(6108)) return false;
  if (tooClose && !warn(1250)) return false;
  if (tooFar && !warn(1251)) return false;
  return true;
}

// Links a new event after `after` (which is not the track's last event).
void LinkAfter(int slot, EvPntr after, int32_t tick) {
  // Since the new event is never last, the track's tail needs no update. If allocation fails, the
  // list and both counters stay as they were.
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  if (!e) return;
  e->EventType = 0x90;
  e->ByteB = kInferredBeatPitch;
  e->ByteC = 100;
  e->TimeStamp = tick;
  e->Dur = 10;
  e->ScoreBits = 0;
  e->StartMs = 0;
  e->DurMs = 0;
  e->next = after->next;
  after->next = e;
  ++Song.TrackVars->EventCount[slot];
  ++TotalEventCount;
}

// A bar without beat clicks gets N - 1 evenly spaced inferred beats.
void InsertInferredBeatClicks(const TAlignRun& run, int32_t from, int32_t thru) {
  const int c = run.Click;
  ChaseAllTracks(from);
  // Nothing at or after the start tick means there is no bar to fill.
  if (!Song.TrackEventCursors[c] || Song.TrackEventCursors[c]->TimeStamp < from) return;
  for (EvPntr e = Song.TrackEventCursors[c]; e && e->TimeStamp <= thru;) {
    EvPntr next = IsBarClick(e) ? NextClickAfter(c, e) : nullptr;
    // Two bar clicks in a row mean a bar without beats. As next exists, e is not the tail, which
    // LinkAfter requires.
    if (next && IsBarClick(next) && run.N > 1) {
      const int32_t t1 = e->TimeStamp, t2 = next->TimeStamp;
      for (int32_t i = 1; i < run.N; ++i) {
        // Bars at 0 and 1930 with N = 4 give a step of 482 and beats at 482, 964 and 1446. The
        // walk from e then passes other notes up to that tick, keeping the list in time order.
        const int32_t tick = t1 + i * ((t2 - t1) / run.N);
        EvPntr p = e;
        while (p->next != next && p->next->TimeStamp <= tick) p = p->next;
        LinkAfter(c, p, tick);
      }
      e = next;
      continue;
    }
    e = After(c, e);
  }
}

void RemoveInferredBeatClicks(int c) {
  for (EvPntr e = Song.TrackEventHeads[c]; e && e != Song.TrackEventTails[c];) {
    // Taken before UnlinkEvent, after which e may no longer be used. The tail needs no look,
    // because an inferred beat always has a bar click after it.
    EvPntr next = e->next;
    if (IsNoteOn(e) && e->ByteB == kInferredBeatPitch) UnlinkEvent(c, e);
    e = next;
  }
}

void StoreEventTimesMs(int slot) {
  if (!IsMidiTrack(slot)) return;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = After(slot, e)) {
    e->StartMs = TicksToMsFloat(e->TimeStamp);
    // The length is the end time minus the start time, not a converted tick count, because the
    // tempo may change during the note.
    if (IsNoteOn(e)) e->DurMs = TicksToMsFloat(e->TimeStamp + e->Dur) - e->StartMs;
  }
}

// StartMs and DurMs are only read, so this can run again after each map change without rounding
// errors adding up.
void RestoreEventTicksFromMs(int slot) {
  if (!IsMidiTrack(slot)) return;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = After(slot, e)) {
    const int32_t tick = e->StartMs == 0 ? 0 : RoundHalfEven(MsToTicksFloat(false, e->StartMs));
    e->TimeStamp = std::clamp(tick, 0, kWholeSong);
    if (IsNoteOn(e)) {
      // The length runs from the rounded new tick to the note's end time, then is limited to what
      // the 16-bit Dur can hold.
      const int32_t dur =
          e->DurMs == 0 ? 0 : RoundHalfEven(MsToTicksFloat(false, e->StartMs + e->DurMs) - e->TimeStamp);
      e->Dur = static_cast<uint16_t>(std::clamp(dur, 0, 65535));
    }
  }
}

// Walks the clicks counting bars: measures the lead-in bar and, when asked,
// puts a meter change wherever a bar's length changes.
void ScanClickBars(TAlignRun& run, int32_t thru, bool insertMeters, int32_t barOffset) {
  const int c = run.Click;
  const EvPntr saved = Song.TrackEventCursors[c];
  run.LeadMs = 0;
  if (StartClickScan(0, c)) {
    // The first click is already beat 1 of bar 1, so the loop starts with the click after it.
    int32_t beat = 1, bar = 1, prevBeats = run.N;
    while (NextClickUpTo(c, thru)) {
      EvPntr click = Song.TrackEventCursors[c];
      if (IsBarClick(click)) {
        ++bar;
        // A bar's length is known only when the next bar click closes it, hence bar - 1. With N =
        // 4, a full first bar and then three clicks before the next bar click, bar is 3 here and
        // bar 2 gets 3/4. barOffset adds the bars before the first click.
        if (beat != prevBeats) {
          if (insertMeters) InsertMeter(static_cast<uint16_t>(bar - 1 + barOffset), static_cast<uint8_t>(beat), 4, false);
          prevBeats = beat;
        }
        if (bar == 2) run.LeadMs = click->StartMs - run.FirstClickMs;
        beat = 1;
      } else {
        ++beat;
        // Without a bar click, the first bar ends after N beats: with N = 4 the fifth click sets
        // LeadMs. A bar click that opens bar 2 overwrites the value.
        if (beat % run.N == 1 && bar == 1 && run.LeadMs == 0) run.LeadMs = click->StartMs - run.FirstClickMs;
      }
      EvPntr next = NextClickAfter(c, click);
      // A long run without bar clicks is cut into bars of N beats. At beat 13 with N = 4, three
      // bars are added and the click becomes beat 1 again.
      if (beat > 12 && next && next->TimeStamp <= thru) {
        if (prevBeats != run.N) {
          if (insertMeters) InsertMeter(static_cast<uint16_t>(bar + barOffset), static_cast<uint8_t>(run.N), 4, false);
          prevBeats = run.N;
        }
        beat = 1;
        bar += 12 / run.N;
      }
    }
  }
  Song.TrackEventCursors[c] = saved;
  // The Meter Map lists the meters put in.
  if (insertMeters && MeterMapHandle != NullWindow) SendMessage(MeterMapHandle, WM_USER + 1, 0, 0);
}

// The time before the first click becomes whole bars at one tempo.
int32_t SetLeadInTempo(const TAlignRun& run) {
  if (run.FirstClickMs == 0 || run.LeadMs == 0) return 0;
  // A first click at 4100 ms with a bar of 2000 ms gives 2 bars, and in 4/4 a tempo of 8 * 60000 /
  // 4100, about 117.07. At least one bar is used, however short the lead-in.
  const int32_t l = std::max(1, RoundHalfEven(run.FirstClickMs / run.LeadMs));
  TempoHead->Tempo = l * MeterHead->Numerator * 60000.0 / run.FirstClickMs;
  return l;
}

// Each tempo is placed at the earlier click of a pair and lasts until the next one. The meters
// have to be in place already, because a span from bar click to bar click is divided by the
// numerator of its bar.
void InsertClickTempos(const TAlignRun& run, int32_t leadBars) {
  const int c = run.Click;
  if (!HasEvents(c)) return;
  Song.TrackEventCursors[c] = Song.TrackEventHeads[c];
  for (;;) {
    EvPntr prev = Song.TrackEventCursors[c];
    if (!NextClickEvent(c)) break;
    EvPntr cur = Song.TrackEventCursors[c];
    const double span = cur->StartMs - prev->StartMs;
    // Two clicks at the same moment give no tempo: the interval is passed over.
    if (!(span > 0) || !IsClickEvent(prev)) continue;
    double bpm = 0;
    if (IsDefiniteBeatClick(cur) || (IsBarClick(cur) && !IsBarClick(prev))) {
      // A beat of 500 ms gives 120.
      bpm = 1000.0 / span * 60.0;
    } else if (IsBarClick(cur) && IsBarClick(prev)) {
      int32_t bar = 0, beat = 0;
      ClickTrackBarAndBeatAt(c, prev->TimeStamp, bar, beat);
      ChaseMeterByMeasure(static_cast<uint16_t>(bar + leadBars));
      // A 4/4 bar of 2000 ms without beat clicks also gives 120.
      bpm = Song.MeterVars->Numerator * 1000.0 / span * 60.0;
    } else {
      continue;
    }
    if (!std::isfinite(bpm)) continue;
    // The tick is computed anew from milliseconds, since tempos already inserted to the left
    // change where later times fall.
    InsertTempo(RoundHalfEven(MsToTicksFloat(false, prev->StartMs)), false, bpm);
  }
}

// Mode 1 keeps one tempo per click interval. Other modes replace a bar's tempos with one that
// gives the same total length: beats of 500, 500, 500 and 600 ms in 4/4 become 4 * 60000 / 2100,
// about 114.29.
void AverageTemposPerBar(int32_t from, int32_t thru) {
  if (AlignTempoMode == 1) return;
  for (int32_t m = TickToMeasure(from); MeasureToTick(m) < thru; ++m) {
    const int32_t start = MeasureToTick(m);
    const int32_t next = MeasureToTick(m + 1);
    TTempoChaseHint hint;
    TempoRec* at = FindTempoAtTick(start, hint);
    // Only a bar with a tempo exactly on its start is averaged; others keep what they have.
    if (!at || at->Time != start) continue;
    const double msStart = at->Ms;
    const double msNext = TickToMsExact(next);
    if (!(msNext > msStart)) continue;
    const double bpm = NumeratorAtMeasure(m) * 1000.0 / (msNext - msStart) * 60.0;
    if (next - 1 >= start + 1) DeleteTemposInRange(start + 1, next - 1);
    InsertTempo(start, false, bpm);
    // The next pass reads times from the map, so they have to be current before it.
    RecalcTempoMapMs();
  }
  RecalcTempoMapMs();
}

// Each chord slot's start in milliseconds, taken before the maps change.
std::vector<double> SaveChordSlotTimes() {
  std::vector<double> table;
  if (LastChordSlot < 0) return table;
  table.resize(static_cast<size_t>(LastChordSlot) + 1);
  // The index is the old chord slot, which is also a beat number; RestoreChordSlotsByTime reads
  // the table with the same index.
  for (int32_t i = 0; i <= LastChordSlot; ++i) table[static_cast<size_t>(i)] = TicksToMsFloat(BeatNumberToTick(i));
  return table;
}

// A working copy of the three chord tables. Its arrays must keep the sizes of the global ones, as
// the final copy uses the globals' sizeof. Move leaves the source slot filled, so the caller
// clears it.
struct TChordArrays {
  uint16_t Chords[kChordSlotCount];
  uint8_t Marks[kChordSlotCount][kChordMarkBytes];
  uint8_t Exceptions[kChordSlotCount][kChordExceptionBytes];
  void Move(int32_t from, int32_t to) {
    Chords[to] = Chords[from];
    std::memcpy(Marks[to], Marks[from], kChordMarkBytes);
    std::memcpy(Exceptions[to], Exceptions[from], kChordExceptionBytes);
  }
  void Clear(int32_t slot) {
    Chords[slot] = 0;
    std::memset(Marks[slot], 0, kChordMarkBytes);
    std::memset(Exceptions[slot], 0, kChordExceptionBytes);
  }
};

// Puts every chord back on the beat that now holds its old time; chords that
// would land past the last slot are dropped and counted.
int32_t CountChordSlots(const uint16_t* chords, int32_t last) {
  int32_t n = 0;
  for (int32_t s = 0; s <= last; ++s) n += chords[s] != 0 ? 1 : 0;
  return n;
}

// Works in a fresh copy because old and new slots overlap; the global tables are read until the
// end and then replaced together. Tempo and meter maps must be final, as they decide which beat an
// old time falls on.
int32_t RestoreChordSlotsByTime(const std::vector<double>& table, const TAlignQuestions& ask) {
  if (LastChordSlot < 0 || table.empty()) return 0;
  const int32_t before = CountChordSlots(SongChords, LastChordSlot);
  auto fresh = std::make_unique<TChordArrays>();
  std::memset(fresh.get(), 0, sizeof(TChordArrays));
  TChordArrays& a = *fresh;
  int32_t dropped = 0;
  for (int32_t i = 0; i <= LastChordSlot && i < static_cast<int32_t>(table.size()); ++i) {
    const int32_t slot = TickToBeatRounded(RoundHalfEven(MsToTicksFloat(false, table[static_cast<size_t>(i)])));
    if (slot < 0 || slot > kLastChordSlotIndex) {
      if (SongChords[i] != 0) ++dropped;
      continue;
    }
    // When two old slots round to the same beat, the first chord stays; the later one is not
    // counted as dropped.
    if (a.Chords[slot] == 0) {
      a.Chords[slot] = SongChords[i];
      std::memcpy(a.Marks[slot], ChordMarks[i], kChordMarkBytes);
      std::memcpy(a.Exceptions[slot], ChordExceptions[i], kChordExceptionBytes);
    }
  }
  int32_t last = -1;
  for (int32_t s = kLastChordSlotIndex; s >= 0; --s)
    if (a.Chords[s] != 0) {
      last = s;
      break;
    }
  // A chord alone on the last beat of its bar goes to the next downbeat.
  for (int32_t i = 0; i < last; ++i) {
    const int32_t tick = BeatNumberToTick(i);
    const int32_t numerator = NumeratorAtMeasure(TickToMeasure(tick));
    // In 4/4 with a chord in slot 3 and slots 0 to 2 and 4 empty, the chord moves to slot 4.
    // Stopping before last keeps i + 1 within the table.
    if (TickToBeat(tick) != numerator || a.Chords[i] == 0 || a.Chords[i + 1] != 0) continue;
    bool earlier = false;
    for (int32_t k = 1; k < numerator && i - k >= 0; ++k) earlier = earlier || a.Chords[i - k] != 0;
    if (earlier) continue;
    a.Move(i, i + 1);
    a.Clear(i);
  }
  // A bar whose first chord comes after the downbeat is shifted to start on it.
  for (int32_t i = 0; i <= last; ++i) {
    const int32_t tick = BeatNumberToTick(i);
    if (TickToBeat(tick) != 1 || a.Chords[i] != 0) continue;
    const int32_t m = NumeratorAtMeasure(TickToMeasure(tick));
    if (m <= 1) continue;
    // Chords on beats 2 and 4 of a 4/4 bar give b = 1: they move to beats 1 and 3, and the last b
    // slots of the bar are cleared.
    for (int32_t b = 1; b < m; ++b) {
      if (i + b > kLastChordSlotIndex || a.Chords[i + b] == 0) continue;
      for (int32_t s = i + b; s <= std::min(i + m - 1, kLastChordSlotIndex); ++s) a.Move(s, s - b);
      for (int32_t s = std::max(i + m - b, i); s <= std::min(i + m - 1, kLastChordSlotIndex); ++s) a.Clear(s);
      break;
    }
  }
  if (ask.ShowChordSlotCounts && KeyIsDown(VK_CONTROL))
    ask.ShowChordSlotCounts(before, CountChordSlots(a.Chords, kLastChordSlotIndex));
  std::memcpy(SongChords, a.Chords, sizeof SongChords);
  std::memcpy(ChordMarks, a.Marks, sizeof ChordMarks);
  std::memcpy(ChordExceptions, a.Exceptions, sizeof ChordExceptions);
  UpdateLastChordSlot();
  return dropped;
}

// An alignTrack of 0 selects every track except the click track.
bool InFilter(int k, int alignTrack, int c) { return k != c && (alignTrack == 0 || k == alignTrack); }

}  // namespace

int32_t CountAudioRegions(int slot) {
  if (slot < 1 || slot > kTrackSlotCount) return 0;
  int32_t n = 0;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = After(slot, e))
    if (e->EventType == kAudioEventType) ++n;
  return n;
}

EvPntr FirstAudioRegion(int slot) {
  if (slot < 1 || slot > kTrackSlotCount) return nullptr;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = After(slot, e))
    if (e->EventType == kAudioEventType) return e;
  return nullptr;
}

bool TrackNeedsConsolidation(int track) {
  if (track < 1 || track > kSongTrackCount) return false;
  const uint8_t type = Song.TrackVars->TrackType[track];
  if (type == 1 || !HasEvents(track)) return false;
  auto startsLate = [](int slot) {
    EvPntr first = FirstAudioRegion(slot);
    return first && first->TimeStamp > 0;
  };
  // One region starting at tick 0 needs nothing; several, or a late start, do. A track without
  // regions never counts as starting late.
  if (type == 2) return CountAudioRegions(track) > 1 || startsLate(track);
  // Tracks of the remaining types have a second slot, kSongTrackCount places further on.
  const int right = track + kSongTrackCount;
  return startsLate(track) || CountAudioRegions(right) > 1 || startsLate(right);
}

bool AlignMusicToClickTrack(int32_t /*fromTick*/, int32_t /*thruTick*/, int alignTrack, int clickTrack,
                            const TAlignQuestions& ask, int32_t* droppedChords) {
  if (droppedChords) *droppedChords = 0;
  if (clickTrack < 1 || clickTrack > kSongTrackCount) return false;
  TAlignRun run;
  run.Click = clickTrack;
  const int c = clickTrack;
  // The comma operator moves the meter position to tick 0 before the numerator is read.
  run.N = std::max<int32_t>(1, (ChaseMeterToTick(0), Song.MeterVars->Numerator));
  const int32_t from = 0;
  const int32_t thru = std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick);

  if (!HasEvents(c)) {
    ShowErrorBox(PS(1246), PS(28));
    return false;
  }
  if (!CheckClickNotes(c, from, thru, ask)) return false;
  // Only 3/4 and 4/4 are accepted as starting meters; otherwise the user picks 4/4 (1) or 3/4 (2),
  // and any other answer ends the alignment.
  if (!(MeterHead->Denominator == 4 && (MeterHead->Numerator == 3 || MeterHead->Numerator == 4))) {
    const int choice = ask.ChooseStartMeter ? ask.ChooseStartMeter() : 0;
    if (choice != 1 && choice != 2) return false;
    MeterHead->Numerator = choice == 1 ? 4 : 3;
    MeterHead->Denominator = 4;
    RecalcMeterTimes();
  }
  // Read again, because the start meter may just have been changed.
  run.N = std::max<int32_t>(1, (ChaseMeterToTick(0), Song.MeterVars->Numerator));
  // Without a single click nothing is changed (no undo level either).
  {
    const EvPntr saved = Song.TrackEventCursors[c];
    const bool anyClick = StartClickScan(0, c);
    Song.TrackEventCursors[c] = saved;
    if (!anyClick) {
      ShowErrorBox(PS(1246), PS(28));
      return false;
    }
  }
  int32_t toConsolidate = 0;
  for (int k = 1; k <= kSongTrackCount; ++k)
    if (InFilter(k, alignTrack, c) && HasEvents(k) && !IsMidiTrack(k) && TrackNeedsConsolidation(k)) ++toConsolidate;
  if (toConsolidate > 0 && !AskYesNoQuestion(PS(6113) + " " + std::to_string(toConsolidate) + " " + PS(6114) + " " +
                                               PS(6115)))
    return false;
  // The questions come before this, so a refusal leaves no undo level behind.
  if (!AddUndoLevel(kAlignUndoCommand, true, 0)) return false;

  InsertInferredBeatClicks(run, from, thru);
  // Each audio track becomes one region from tick 0, so its audio can follow
  // the new tempo map as a whole.
  if (toConsolidate > 0) {
    bool saved = true;
    for (int k = 1; k <= kSongTrackCount && saved; ++k)
      if (InFilter(k, alignTrack, c) && HasEvents(k) && !IsMidiTrack(k) && TrackNeedsConsolidation(k))
        saved = SaveAudioTrackUndo(k);
    if (!saved || (AnyAudioTrackHasData() && !ConsolidateAudioRegion(0, Song.TimeVars->AudioEndTick, false, false, 0))) {
      if (AudioUndoHooks.TakeBackFailedLevel) AudioUndoHooks.TakeBackFailedLevel();
      return false;
    }
  }
  const std::vector<double> chordTimes = SaveChordSlotTimes();
  // Needed before FirstClickMs is read, and before any tempo changes, as the old map gives the
  // true times.
  StoreEventTimesMs(c);
  if (!StartClickScan(0, c)) return false;
  run.FirstClickMs = Song.TrackEventCursors[c]->StartMs;
  for (int k = 1; k <= kSongTrackCount; ++k)
    if (InFilter(k, alignTrack, c) && HasEvents(k)) StoreEventTimesMs(k);

  // Every click counts, also those that move past the old song end.
  ScanClickBars(run, kWholeSong, false, 0);
  // The scan above only measured LeadMs. From here the maps are replaced, and ticks are valid only
  // after they are restored from milliseconds.
  DeleteTemposInRange(0, kWholeSong);
  RestoreEventTicksFromMs(c);
  const int32_t leadBars = SetLeadInTempo(run);
  if (leadBars > 0) RecalcTempoMapMs();
  DeleteMeterEventsInRange(0, kWholeSong);
  MeterHead->Denominator = 4;
  ChaseMeterToTick(0);
  // Runs on the new ticks, with the meters numbered after the lead-in bars.
  ScanClickBars(run, kWholeSong, true, leadBars);
  // The inferred beats were needed for counting bar lengths. They go before the tempos are set, so
  // a bar without beat clicks gets one tempo.
  RemoveInferredBeatClicks(c);
  InsertClickTempos(run, leadBars);
  RestoreEventTicksFromMs(c);
  int32_t end = 0;
  // The clicks may now reach past the old end, so averaging runs to the later of the two.
  for (EvPntr e = Song.TrackEventHeads[c]; e; e = After(c, e)) end = std::max(end, e->TimeStamp);
  AverageTemposPerBar(from, std::max(thru, end));
  RestoreEventTicksFromMs(c);
  // The other tracks follow only now, when the tempo map is final.
  for (int k = 1; k <= kSongTrackCount; ++k)
    if (InFilter(k, alignTrack, c) && HasEvents(k)) RestoreEventTicksFromMs(k);
  const int32_t dropped = RestoreChordSlotsByTime(chordTimes, ask);
  if (droppedChords) *droppedChords = dropped;
  UpdateSongEnd();
  Song.SongModified = true;
  return true;
}

}  // namespace vx
