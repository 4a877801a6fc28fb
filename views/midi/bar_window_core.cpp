/*
 * Turns bar numbers into ticks and back, and keeps the range, track selection and occupancy grid
 * in BarWin. A chase places the meter cursor and loads that record's measure, time and beat
 * length, and the bar arithmetic then uses whatever was loaded last. Code that reads a bar length
 * must therefore position the cursor first. The occupancy scan also uses one event cursor per
 * track, which moves forward only until ResetBarCursors places it again.
 */
#include "views/midi/bar_window_core.h"

#include <algorithm>

#include "core/dialog_globals.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TBarWindowState BarWin;
TBarWindowHooks BarWindowHooks;

namespace {

// Loads the record the cursor is on (a 4/4 bar of the song's resolution without a map).
void LoadBarMeter() {
  if (!BarWin.BarMeterCursor) {
    BarWin.BarMeterMeasure = 1;
    BarWin.BarMeterTime = 0;
    BarWin.BarTicksPerBeat = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
    return;
  }
  BarWin.BarMeterMeasure = BarWin.BarMeterCursor->Measure;
  BarWin.BarMeterTime = BarWin.BarMeterCursor->Time;
  BarWin.BarTicksPerBeat = MeterTicksPerBeat(*BarWin.BarMeterCursor);
}

// Runs a change of From/Thru with the engine kept off.
template <typename F>
void WithEngineOff(F f) {
  // The exchange returns the old flag, so an engine that was already off stays off afterwards, and
  // nested use is harmless.
  const bool was = Song.Switches ? Song.Switches->EngineActive.exchange(false) : false;
  f();
  if (Song.Switches) Song.Switches->EngineActive.store(was);
}

}  // namespace

// Starts again from the head, so it can also go back to an earlier bar. It stops on the last
// record whose measure is not after the one asked for.
void ChaseBarMeterToMeasure(int32_t measure) {
  BarWin.BarMeterCursor = MeterHead;
  while (BarWin.BarMeterCursor && BarWin.BarMeterCursor != MeterTail && BarWin.BarMeterCursor->next &&
         BarWin.BarMeterCursor->next->Measure <= measure)
    BarWin.BarMeterCursor = BarWin.BarMeterCursor->next;
  LoadBarMeter();
}

void ChaseBarMeterToTick(int32_t tick) {
  BarWin.BarMeterCursor = MeterHead;
  while (BarWin.BarMeterCursor && BarWin.BarMeterCursor != MeterTail && BarWin.BarMeterCursor->next && BarWin.BarMeterCursor->next->Time <= tick)
    BarWin.BarMeterCursor = BarWin.BarMeterCursor->next;
  LoadBarMeter();
}

// Goes on from the present record and never back, which saves a walk from the head for ascending
// bars. For an earlier bar, chase first.
void AdvanceBarMeter(int32_t measure) {
  if (!BarWin.BarMeterCursor) BarWin.BarMeterCursor = MeterHead;
  while (BarWin.BarMeterCursor && BarWin.BarMeterCursor != MeterTail && BarWin.BarMeterCursor->next &&
         BarWin.BarMeterCursor->next->Measure <= measure)
    BarWin.BarMeterCursor = BarWin.BarMeterCursor->next;
  LoadBarMeter();
}

uint8_t BarMeterNumerator() {
  return BarWin.BarMeterCursor && BarWin.BarMeterCursor->Numerator > 0 ? BarWin.BarMeterCursor->Numerator : 4;
}

// The minimum of 1 keeps BarOfTick from dividing by zero.
int32_t BarLengthTicks() { return std::max(1, BarMeterNumerator() * BarWin.BarTicksPerBeat); }

int32_t BarFirstTick(int32_t bar) {
  ChaseBarMeterToMeasure(bar);
  return (bar - BarWin.BarMeterMeasure) * BarLengthTicks() + BarWin.BarMeterTime;
}

// Without a map at 120 ticks per beat a bar has 480 ticks: tick 959 gives 959 / 480 + 1 = 2, and
// tick 960 gives 3.
int32_t BarOfTick(int32_t tick) {
  ChaseBarMeterToTick(tick);
  return (tick - BarWin.BarMeterTime) / BarLengthTicks() + BarWin.BarMeterMeasure;
}

void ResetBarCursors(int32_t tick) {
  for (int slot = 1; slot <= kTrackSlotCount; ++slot) {
    EvPntr e = Song.TrackEventHeads[slot];
    if (!e) {
      BarWin.BarEventCursors[slot] = nullptr;
      continue;
    }
    while (e->TimeStamp < tick && e != Song.TrackEventTails[slot]) e = e->next;
    // Rests on the first event at or after the tick, or on the tail when all events are earlier.
    BarWin.BarEventCursors[slot] = e;
  }
  ChaseBarMeterToTick(tick);
}

bool TrackHasEventsInBar(int32_t bar, int track) {
  if (track < 1 || track > kTrackSlotCount || !Song.TrackEventHeads[track]) return false;
  AdvanceBarMeter(bar);
  const int32_t length = BarLengthTicks();
  const int32_t s = (bar - BarWin.BarMeterMeasure) * length + BarWin.BarMeterTime;
  // A reference, so the progress is kept for the next call. Ask for a track's bars in ascending
  // order, since events already passed are not seen again.
  EvPntr& e = BarWin.BarEventCursors[track];
  if (!e) e = Song.TrackEventHeads[track];
  while (e->TimeStamp < s && e != Song.TrackEventTails[track]) e = e->next;
  // The lower bound matters when the walk ended on a tail that lies before the bar.
  return e->TimeStamp >= s && e->TimeStamp <= s + length - 1;
}

void FillBarOccupancy() {
  ChaseBarMeterToMeasure(BarWin.FirstVisibleBar);
  const int first = std::max(1, BarWin.FirstVisibleTrack), last = std::min(kSongTrackCount, BarWin.LastVisibleTrack);
  const int columns = std::clamp(BarWin.DrawnBars, 0, kBarColumns);
  for (int t = first; t <= last; ++t) {
    // The previous track left the meter cursor at the last column, and AdvanceBarMeter cannot
    // bring it back.
    ChaseBarMeterToMeasure(BarWin.FirstVisibleBar);
    for (int c = 1; c <= columns; ++c)
      BarWin.BarOccupancy[t - 1][c - 1] = TrackHasEventsInBar(BarWin.FirstVisibleBar + c - 1, t) ? 1 : 0;
  }
}

void CalcFromThruBars() {
  BarWin.FromBarNumber = static_cast<uint16_t>(std::clamp(BarOfTick(FromValue), 0, 65535));
  BarWin.ThruBarNumber = static_cast<uint16_t>(std::clamp(BarOfTick(ThruValue), 0, 65535));
}

void SetFromThruFromDrag(int32_t bar, int32_t dragOrigin, int32_t dragOriginSize, int32_t firstVisible) {
  if (bar > kMaxBarNumber) bar = firstVisible;
  if (bar < 1) bar = 1;
  WithEngineOff([&] {
    const int32_t s = BarFirstTick(bar);
    // With 480-tick bars and an origin of 960, dragging to tick 1920 gives 960 to 2399, while
    // dragging back to tick 0 gives 0 to 1439. The clicked bar stays inside the range both ways.
    if (s >= dragOrigin) {
      FromValue = dragOrigin;
      ThruValue = s + BarLengthTicks() - 1;
    } else {
      ThruValue = dragOrigin + dragOriginSize - 1;
      FromValue = s;
    }
  });
  CalcFromThruBars();
}

void SelectDraggedTracks(int originRow, int row) {
  if (!Song.TrackVars) return;
  row = std::clamp(row, 1, kSongTrackCount);
  const int lo = std::min(originRow, row), hi = std::max(originRow, row);
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = t >= lo && t <= hi;
}

bool ApplyCurrentTrackChange(bool shift, bool ctrl) {
  if (!Song.TrackVars) return false;
  const int32_t now = Song.TrackVars->CurrentTrack;
  if (now == BarWin.PreviousCurrentTrack) return false;
  if (shift) BarWin.TrackSelectState = 1;
  // Ctrl is tested last, so it wins when both keys are held.
  if (ctrl) BarWin.TrackSelectState = 0;
  if (BarWin.PreviousCurrentTrack >= 1 && BarWin.PreviousCurrentTrack <= kSongTrackCount)
    Song.TrackVars->Selected[BarWin.PreviousCurrentTrack] = BarWin.TrackSelectState != 0;
  if (BarWindowHooks.CurrentTrackChanged) BarWindowHooks.CurrentTrackChanged();
  // Takes up the new track's own flag, so leaving it later without shift or ctrl writes that same
  // flag back.
  BarWin.TrackSelectState = now >= 1 && now <= kSongTrackCount && Song.TrackVars->Selected[now] ? 1 : 0;
  BarWin.PreviousCurrentTrack = now;
  return true;
}

bool StepCurrentTrack(int delta, bool shift, bool ctrl) {
  if (!Song.TrackVars) return false;
  const int32_t was = Song.TrackVars->CurrentTrack;
  Song.TrackVars->CurrentTrack = std::clamp(was + delta, 1, kSongTrackCount);
  if (Song.TrackVars->CurrentTrack == was) return false;
  // Set here so that ApplyCurrentTrackChange sees a change and writes the flag to the track just
  // left, even if the stored value was stale.
  BarWin.PreviousCurrentTrack = was;
  return ApplyCurrentTrackChange(shift, ctrl);
}

}  // namespace vx
