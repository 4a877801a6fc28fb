#include "views/midi/bar_window_core.h"

#include <algorithm>

#include "core/dialog_globals.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"

namespace vx {

uint8_t BarOccupancy[kSongTrackCount][kBarColumns] = {};
int32_t FirstVisibleTrack = 1, LastVisibleTrack = 1;
uint16_t FirstVisibleBar = 1;
int32_t VisibleBars = 50, DrawnBars = 50;
uint16_t BarsCurrentMeasure = 1;
uint16_t FromBarNumber = 0, ThruBarNumber = 0;
MeterRec* BarMeterCursor = nullptr;
uint16_t BarMeterMeasure = 1;
int32_t BarMeterTime = 0, BarTicksPerBeat = 120;
EvPntr BarEventCursors[kTrackSlotCount + 1] = {};
int32_t PreviousCurrentTrack = 1;
uint8_t TrackSelectState = 0;
TBarWindowHooks BarWindowHooks;

namespace {

// Loads the record the cursor is on (a 4/4 bar of the song's resolution without a map).
void LoadBarMeter() {
  if (!BarMeterCursor) {
    BarMeterMeasure = 1;
    BarMeterTime = 0;
    BarTicksPerBeat = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
    return;
  }
  BarMeterMeasure = BarMeterCursor->Measure;
  BarMeterTime = BarMeterCursor->Time;
  BarTicksPerBeat = MeterTicksPerBeat(*BarMeterCursor);
}

// Runs a change of From/Thru with the engine kept off.
template <typename F>
void WithEngineOff(F f) {
  const bool was = Song.Switches ? Song.Switches->EngineActive.exchange(false) : false;
  f();
  if (Song.Switches) Song.Switches->EngineActive.store(was);
}

}  // namespace

void ChaseBarMeterToMeasure(int32_t measure) {
  BarMeterCursor = MeterHead;
  while (BarMeterCursor && BarMeterCursor != MeterTail && BarMeterCursor->next &&
         BarMeterCursor->next->Measure <= measure)
    BarMeterCursor = BarMeterCursor->next;
  LoadBarMeter();
}

void ChaseBarMeterToTick(int32_t tick) {
  BarMeterCursor = MeterHead;
  while (BarMeterCursor && BarMeterCursor != MeterTail && BarMeterCursor->next && BarMeterCursor->next->Time <= tick)
    BarMeterCursor = BarMeterCursor->next;
  LoadBarMeter();
}

void AdvanceBarMeter(int32_t measure) {
  if (!BarMeterCursor) BarMeterCursor = MeterHead;
  while (BarMeterCursor && BarMeterCursor != MeterTail && BarMeterCursor->next &&
         BarMeterCursor->next->Measure <= measure)
    BarMeterCursor = BarMeterCursor->next;
  LoadBarMeter();
}

uint8_t BarMeterNumerator() {
  return BarMeterCursor && BarMeterCursor->Numerator > 0 ? BarMeterCursor->Numerator : 4;
}

int32_t BarLengthTicks() { return std::max(1, BarMeterNumerator() * BarTicksPerBeat); }

int32_t BarFirstTick(int32_t bar) {
  ChaseBarMeterToMeasure(bar);
  return (bar - BarMeterMeasure) * BarLengthTicks() + BarMeterTime;
}

int32_t BarOfTick(int32_t tick) {
  ChaseBarMeterToTick(tick);
  return (tick - BarMeterTime) / BarLengthTicks() + BarMeterMeasure;
}

void ResetBarCursors(int32_t tick) {
  for (int slot = 1; slot <= kTrackSlotCount; ++slot) {
    EvPntr e = Song.TrackEventHeads[slot];
    if (!e) {
      BarEventCursors[slot] = nullptr;
      continue;
    }
    while (e->TimeStamp < tick && e != Song.TrackEventTails[slot]) e = e->next;
    BarEventCursors[slot] = e;
  }
  ChaseBarMeterToTick(tick);
}

bool TrackHasEventsInBar(int32_t bar, int track) {
  if (track < 1 || track > kTrackSlotCount || !Song.TrackEventHeads[track]) return false;
  AdvanceBarMeter(bar);
  const int32_t length = BarLengthTicks();
  const int32_t s = (bar - BarMeterMeasure) * length + BarMeterTime;
  EvPntr& e = BarEventCursors[track];
  if (!e) e = Song.TrackEventHeads[track];
  while (e->TimeStamp < s && e != Song.TrackEventTails[track]) e = e->next;
  return e->TimeStamp >= s && e->TimeStamp <= s + length - 1;
}

void FillBarOccupancy() {
  ChaseBarMeterToMeasure(FirstVisibleBar);
  const int first = std::max(1, FirstVisibleTrack), last = std::min(kSongTrackCount, LastVisibleTrack);
  const int columns = std::clamp(DrawnBars, 0, kBarColumns);
  for (int t = first; t <= last; ++t) {
    ChaseBarMeterToMeasure(FirstVisibleBar);
    for (int c = 1; c <= columns; ++c)
      BarOccupancy[t - 1][c - 1] = TrackHasEventsInBar(FirstVisibleBar + c - 1, t) ? 1 : 0;
  }
}

void CalcFromThruBars() {
  FromBarNumber = static_cast<uint16_t>(std::clamp(BarOfTick(FromValue), 0, 65535));
  ThruBarNumber = static_cast<uint16_t>(std::clamp(BarOfTick(ThruValue), 0, 65535));
}

void SetFromThruFromDrag(int32_t bar, int32_t dragOrigin, int32_t dragOriginSize, int32_t firstVisible) {
  if (bar > kMaxBarNumber) bar = firstVisible;
  if (bar < 1) bar = 1;
  WithEngineOff([&] {
    const int32_t s = BarFirstTick(bar);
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
  if (now == PreviousCurrentTrack) return false;
  if (shift) TrackSelectState = 1;
  if (ctrl) TrackSelectState = 0;
  if (PreviousCurrentTrack >= 1 && PreviousCurrentTrack <= kSongTrackCount)
    Song.TrackVars->Selected[PreviousCurrentTrack] = TrackSelectState != 0;
  if (BarWindowHooks.CurrentTrackChanged) BarWindowHooks.CurrentTrackChanged();
  TrackSelectState = now >= 1 && now <= kSongTrackCount && Song.TrackVars->Selected[now] ? 1 : 0;
  PreviousCurrentTrack = now;
  return true;
}

bool StepCurrentTrack(int delta, bool shift, bool ctrl) {
  if (!Song.TrackVars) return false;
  const int32_t was = Song.TrackVars->CurrentTrack;
  Song.TrackVars->CurrentTrack = std::clamp(was + delta, 1, kSongTrackCount);
  if (Song.TrackVars->CurrentTrack == was) return false;
  PreviousCurrentTrack = was;
  return ApplyCurrentTrackChange(shift, ctrl);
}

}  // namespace vx
