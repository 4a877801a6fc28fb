/*
 * Keeps the song's meter changes as a linked list in time order and converts between ticks,
 * measures, beats and display lines. A conversion finds the record in force, loads its values and
 * counts from that record's measure and time. One set of chase functions moves MeterCursor and the
 * song's MeterVars; the private set uses its own cursor and variables, so lookups through it leave
 * the song's position alone. A short first measure counts as a pickup, and the Shown functions
 * then present the second record's meter as the song's first.
 */
#include "song/meter_map.h"

#include <algorithm>
#include <cstdlib>

#include "core/dialog_globals.h"
#include "core/time_rounding.h"
#include "song/pickup_bar.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {

MeterRec* MeterHead = nullptr;
MeterRec* MeterTail = nullptr;
MeterRec* MeterCursor = nullptr;
MeterRec* PrivateMeterCursor = nullptr;
MeterVarsRec PrivateMeterVars = {};
bool QuarterBeatMode = false;

namespace {

constexpr int32_t kMaxBeatNumber = 65535;
constexpr int32_t kMaxMeasure = 65535;

// A denominator of 0 counts as a quarter-note beat, a numerator of 0 as one
// beat, so that no conversion divides by zero.
int64_t NumeratorOf(uint8_t numerator) { return numerator ? numerator : 1; }

// At 480 ticks a quarter, a denominator of 8 gives 4 / 8 x 480 = 240. The result is at least 1
// because callers divide by it.
int32_t TicksPerBeatFor(uint8_t denominator, int32_t ppq) {
  const long double beat = 4.0L / (denominator ? denominator : 4) * ppq;
  const int64_t t = TruncInt64(beat);
  return t > 0 ? PinToInt32(t) : 1;
}

// A null record leaves the variables as they were.
void LoadVarsFrom(const MeterRec* r, MeterVarsRec& v, int32_t ppq) {
  if (!r) return;
  v.Numerator = r->Numerator;
  v.Denominator = r->Denominator;
  v.MeasureOffset = r->Measure;
  v.MeterOffset = r->Time;
  v.TicksperBeat = TicksPerBeatFor(r->Denominator, ppq);
}

// The last record starting at or before tick, or the head when tick lies before them all; null
// only for an empty map. The walk ends at MeterTail, so MeterTail must be reachable from the head.
MeterRec* LastAtTick(int32_t tick) {
  MeterRec* r = MeterHead;
  if (!r) return nullptr;
  while (r != MeterTail && r->next->Time <= tick) r = r->next;
  return r;
}

MeterRec* LastAtMeasure(int32_t measure) {
  MeterRec* r = MeterHead;
  if (!r) return nullptr;
  while (r != MeterTail && r->next->Measure <= measure) r = r->next;
  return r;
}

int32_t PPQ() { return Song.TempoVars->PPQ; }

}  // namespace

MeterRec* AllocMeterRec() { return static_cast<MeterRec*>(std::calloc(1, sizeof(MeterRec))); }

// Cursors on the record are cleared before it is freed so that none dangles. The record is not
// unlinked; the caller mends the list.
void FreeMeterRec(MeterRec*& r) {
  if (r) {
    if (MeterCursor == r) MeterCursor = nullptr;
    if (PrivateMeterCursor == r) PrivateMeterCursor = nullptr;
    std::free(r);
  }
  r = nullptr;
}

// A map that already exists is reset rather than allocated again. A new record comes zero-filled,
// so its time and links need no setting.
bool InitMeterMap() {
  if (MeterHead) {
    ResetMeterMap();
    return true;
  }
  MeterRec* r = AllocMeterRec();
  if (!r) return false;
  r->Measure = 1;
  r->Numerator = 4;
  r->Denominator = 4;
  MeterHead = MeterTail = MeterCursor = r;
  return true;
}

int32_t MeterTicksPerBeat(const MeterRec& m) { return TicksPerBeatFor(m.Denominator, PPQ()); }

// Frees backwards from the tail, reading each record's last link before the record goes. The head
// itself is kept and becomes 4/4 at measure 1, so pointers to it stay valid.
void ResetMeterMap() {
  if (!MeterHead) return;
  MeterRec* r = MeterTail;
  while (r && r != MeterHead) {
    MeterRec* prev = r->last;
    FreeMeterRec(r);
    r = prev;
  }
  MeterHead->next = nullptr;
  MeterHead->last = nullptr;
  MeterHead->Measure = 1;
  MeterHead->Time = 0;
  MeterHead->Numerator = 4;
  MeterHead->Denominator = 4;
  MeterTail = MeterCursor = MeterHead;
  PrivateMeterCursor = MeterHead;
}

// A pickup needs a negative BarNumberOffset and a second record at measure 2 that comes sooner
// than one full bar of its own meter. With 4/4 at 480 ticks a beat, a second record at tick 480
// qualifies and one at 1920 does not.
bool SongStartsWithPickup() {
  if (BarNumberOffset >= 0 || !MeterHead || MeterHead == MeterTail || !MeterHead->next) return false;
  const MeterRec& after = *MeterHead->next;
  if (after.Measure != 2 || after.Time <= 0) return false;
  return static_cast<int64_t>(after.Time) < NumeratorOf(after.Numerator) * MeterTicksPerBeat(after);
}

const MeterRec* ShownMeter(const MeterRec* record) {
  if (record && record == MeterHead && SongStartsWithPickup()) return MeterHead->next;
  return record;
}

const MeterRec* ShownMeterAtMeasure(int32_t measure) { return ShownMeter(LastAtMeasure(std::max(measure, 1))); }

bool ShownMeterStartsAt(int32_t measure) {
  if (measure <= 1) return true;
  const MeterRec* r = LastAtMeasure(measure);
  if (!r || r->Measure != measure) return false;
  // With a pickup, the meter of measure 2 is already shown at measure 1, so it does not start
  // again here.
  return !(measure == 2 && SongStartsWithPickup());
}

int32_t PickupTicks() { return SongStartsWithPickup() ? MeterHead->next->Time : 0; }

// With a pickup, an edit at the song's start goes to measure 2, which holds the meter that is
// shown, and leaves the pickup's length alone.
uint16_t MeterEditMeasure(uint16_t measure) { return measure <= 1 && SongStartsWithPickup() ? 2 : measure; }

// The length of 999 measures of the shown meter plus the pickup: 4/4 at 480 gives 480 x 4 x 999 =
// 1,918,080. The product is formed in 64 bits and then pinned.
int32_t DefaultThruValue(int32_t ppq) {
  const MeterRec* shown = ShownMeterAtMeasure(1);
  const int64_t numerator = shown && shown->Numerator ? shown->Numerator : 4;
  return PinToInt32(static_cast<int64_t>(ppq) * numerator * 999 + PickupTicks());
}

bool ResetMeterMapAfterPickup(uint8_t pickupNum, uint8_t pickupDen, uint8_t numerator, uint8_t denominator) {
  ResetMeterMap();
  if (!MeterHead) return false;
  // The song's meter goes into the head first, so if the allocation fails a usable map of one
  // record remains. The head takes the pickup's meter only once the second record exists.
  MeterHead->Numerator = numerator;
  MeterHead->Denominator = denominator;
  MeterRec* after = AllocMeterRec();
  if (!after) return false;
  MeterHead->Numerator = pickupNum;
  MeterHead->Denominator = pickupDen;
  after->Measure = 2;
  // The second record starts where the pickup ends: a pickup of 1/4 at 480 ticks a quarter puts it
  // at tick 480.
  after->Time = PinToInt32(NumeratorOf(pickupNum) * TicksPerBeatFor(pickupDen, PPQ()));
  after->Numerator = numerator;
  after->Denominator = denominator;
  after->last = MeterHead;
  after->next = nullptr;
  MeterHead->next = after;
  MeterTail = after;
  return true;
}

void LoadMeterVars(TSong& song) { LoadVarsFrom(MeterCursor, *song.MeterVars, song.TempoVars->PPQ); }

// Loads the values in force at tick. The cursor is cleared on the last record only after loading,
// because LoadMeterVars reads through it; a null cursor therefore means that no later meter change
// follows.
void ChaseMeterToTick(int32_t tick, TSong& song) {
  MeterRec* r = LastAtTick(tick);
  if (!r) return;
  MeterCursor = r;
  LoadMeterVars(song);
  if (r == MeterTail) MeterCursor = nullptr;
}

void ChaseMeterByMeasure(uint16_t measure) {
  if (MeterRec* r = LastAtMeasure(measure)) {
    MeterCursor = r;
    LoadMeterVars();
  }
}

// Unlike ChaseMeterToTick, this stops at the first record at or after tick, or at the tail: with
// records at 0 and 1920, tick 1000 loads the one at 1920.
void ChaseMeterFromTick(int32_t tick) {
  MeterRec* r = MeterHead;
  if (!r) return;
  while (r != MeterTail && r->Time < tick) r = r->next;
  MeterCursor = r;
  LoadMeterVars();
}

void ChaseMeterByMeasurePrivate(int32_t measure) {
  if (MeterRec* r = LastAtMeasure(std::max(measure, 0))) {
    PrivateMeterCursor = r;
    LoadVarsFrom(r, PrivateMeterVars, PPQ());
  }
}

void ChaseMeterToTickPrivate(int32_t tick) {
  MeterRec* r = LastAtTick(tick);
  if (!r) return;
  PrivateMeterCursor = r;
  LoadVarsFrom(r, PrivateMeterVars, PPQ());
  if (r == MeterTail) PrivateMeterCursor = nullptr;
}

// Divides the distance from the record in force into bars, beats and ticks. In 3/4 from measure 1
// with 480 ticks a beat, tick 3500 is two bars of 1,440 plus 620: measure 3, beat 2, tick 140.
void TickToMBT(int32_t tick, uint16_t& measure, uint8_t& beat, int32_t& ticks) {
  ChaseMeterToTick(tick);
  const MeterVarsRec& mv = *Song.MeterVars;
  const int64_t tpb = mv.TicksperBeat > 0 ? mv.TicksperBeat : 1;
  const int64_t d = static_cast<int64_t>(tick) - mv.MeterOffset;
  const int64_t bar = tpb * NumeratorOf(mv.Numerator);
  const int64_t bars = TruncInt64(static_cast<long double>(d) / bar);
  const int64_t within = d - bars * bar;
  const int64_t beats = TruncInt64(static_cast<long double>(within) / tpb);
  measure = static_cast<uint16_t>(bars + mv.MeasureOffset);
  beat = static_cast<uint8_t>(beats + 1);
  ticks = PinToInt32(d - (bars * bar + beats * tpb));
  // The lookup moved the song's own meter variables, so they are set back to the current tick; the
  // outputs are already computed by then.
  ChaseMeterToTick(Song.TimeVars->CurrentTick);
}

// TickToMBT leaves MeterCursor where the chase to the current tick puts it, so the caller's cursor
// is saved and put back.
uint16_t TickToMeasure(int32_t tick) {
  MeterRec* saved = MeterCursor;
  uint16_t measure;
  uint8_t beat;
  int32_t ticks;
  TickToMBT(std::max(tick, 0), measure, beat, ticks);
  MeterCursor = saved;
  return measure;
}

uint8_t TickToBeat(int32_t tick) {
  uint16_t measure;
  uint8_t beat;
  int32_t ticks;
  TickToMBT(tick, measure, beat, ticks);
  return beat;
}

// The reverse of TickToMBT, through the private variables: in 3/4 at 480, measure 3, beat 2, tick
// 140 is 2 x 1440 + 480 + 140 = 3500. A beat or tick count beyond its unit simply runs on into the
// next; a time below 0 becomes 0.
void MBTToTick(int32_t& tick, uint16_t measure, uint8_t beat, int32_t ticks) {
  ChaseMeterByMeasurePrivate(measure);
  const MeterVarsRec& v = PrivateMeterVars;
  const int64_t tpb = v.TicksperBeat;
  const int64_t t = (static_cast<int64_t>(measure) - v.MeasureOffset) * NumeratorOf(v.Numerator) * tpb +
                    (static_cast<int64_t>(beat) - 1) * tpb + ticks + v.MeterOffset;
  tick = t < 0 ? 0 : PinToInt32(t);
}

// Only the lookup is held to measure 1 or later; the arithmetic uses the measure as given.
int32_t MeasureToTick(int32_t measure) {
  ChaseMeterByMeasurePrivate(std::max(measure, 1));
  const MeterVarsRec& v = PrivateMeterVars;
  const int64_t t = v.MeterOffset + NumeratorOf(v.Numerator) * static_cast<int64_t>(v.TicksperBeat) *
                                        (static_cast<int64_t>(measure) - v.MeasureOffset);
  return PinToInt32(t);
}

int32_t TicksPerBeatAtMeasure(int32_t measure) {
  ChaseMeterByMeasurePrivate(std::max(measure, 1));
  return PrivateMeterVars.TicksperBeat;
}

uint8_t NumeratorAtMeasure(int32_t measure) {
  ChaseMeterByMeasurePrivate(std::max(measure, 1));
  return PrivateMeterVars.Numerator;
}

int32_t TicksPerBeatAtTick(int32_t tick) {
  ChaseMeterToTickPrivate(std::max(tick, 0));
  return PrivateMeterVars.TicksperBeat;
}

int32_t BeatsPerMeasureAt(int32_t measure) {
  if (QuarterBeatMode) return QuarterBeatsPerMeasureAt(std::max(measure, 0));
  ChaseMeterByMeasurePrivate(measure);
  return PrivateMeterVars.Numerator;
}

// The measure's length in whole quarter notes: 6/8 gives 4 / 8 x 6 = 3, and a remaining half is
// dropped.
int32_t QuarterBeatsPerMeasureAt(int32_t measure) {
  ChaseMeterByMeasurePrivate(measure);
  const uint8_t den = PrivateMeterVars.Denominator ? PrivateMeterVars.Denominator : 4;
  return PinToInt32(TruncInt64(4.0L / den * PrivateMeterVars.Numerator));
}

uint16_t SongLastMeasure() {
  const int32_t end = std::max<int32_t>(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick);
  const uint16_t m = TickToMeasure(end);
  // An end exactly on a barline puts nothing into the measure starting there: in 4/4 at 480, a
  // song ending at 1920 has one measure, not two.
  if (m > 1) {
    const int32_t start = MeasureToTick(m);
    if (start == Song.TimeVars->AudioEndTick || start == Song.TimeVars->EndTick) return m - 1;
  }
  return m;
}

// Beats count from 0. Whole meter sections add measures times numerator, then the beats inside the
// last section follow: two bars of 4/4 and then 960 ticks of 3/4 at 480 give 8 + 2 = 10. Rounding
// touches only that last part. In quarter mode the map is ignored.
static int32_t BeatNumber(int32_t tick, bool rounded) {
  if (QuarterBeatMode) {
    if (PPQ() <= 0) return 0;
    const long double q = static_cast<long double>(tick) / PPQ();
    return PinToInt32(rounded ? RoundHalfEven(q) : TruncInt64(q));
  }
  MeterRec* p = MeterHead;
  if (!p) return 0;
  int64_t sum = 0;
  while (p != MeterTail && tick >= p->next->Time) {
    sum += (static_cast<int64_t>(p->next->Measure) - p->Measure) * p->Numerator;
    p = p->next;
  }
  const int64_t d = static_cast<int64_t>(tick) - p->Time;
  if (d >= 1) {
    const long double beats = static_cast<long double>(d) / MeterTicksPerBeat(*p);
    sum += rounded ? RoundHalfEven(beats) : TruncInt64(beats);
  }
  return static_cast<int32_t>(std::min<int64_t>(sum, kMaxBeatNumber));
}

int32_t TickToBeatNumber(int32_t tick) { return BeatNumber(tick, false); }

int32_t TickToBeatRounded(int32_t tick) { return BeatNumber(tick, true); }

// The reverse walk: each section takes its beats off until the wanted one falls inside. After 8
// beats of 4/4 ending at 3840, beat 10 in 3/4 at 480 is (10 - 8) x 480 + 3840 = 4800. The last
// section has no end, so it takes every remaining beat.
int32_t BeatNumberToTick(int32_t beat) {
  if (QuarterBeatMode) return PinToInt32(static_cast<int64_t>(beat) * PPQ());
  MeterRec* p = MeterHead;
  if (!p) return 0;
  int64_t before = 0;
  for (;;) {
    const int64_t tpb = MeterTicksPerBeat(*p);
    if (p == MeterTail) return PinToInt32((beat - before) * tpb + p->Time);
    const int64_t seg = TruncInt64(static_cast<long double>(static_cast<int64_t>(p->next->Time) - p->Time) / tpb);
    if (seg + before - 1 >= beat) return PinToInt32((beat - before) * tpb + p->Time);
    before += seg;
    p = p->next;
  }
}

// When the track has events but none at or after tick, cursor rests on the last one and found is
// false. For an empty track or a slot out of range, cursor is left untouched.
void ChaseOneTrack(int slot, int32_t tick, EvPntr& cursor, bool chaseMaps, bool& found) {
  found = false;
  if (slot >= 1 && slot <= kTrackSlotCount && Song.TrackVars->EventCount[slot] > 0 && Song.TrackEventHeads[slot]) {
    EvPntr e = Song.TrackEventHeads[slot];
    const EvPntr last = Song.TrackEventTails[slot];
    while (e != last && e->TimeStamp < tick) e = e->next;
    found = e->TimeStamp >= tick;
    cursor = e;
  }
  if (chaseMaps) {
    ChaseTempoToTick(tick);
    ChaseMeterToTick(tick);
  }
}

// Looks for controller 88 events whose values 33..48 stand for 1..16 bars, so 36 means 4. From the
// song's start the last one up to position wins; otherwise the first one within a quarter note
// from position does. The result is 0 when there is none.
int32_t FindBarsPerLineEvent(int slot, int32_t position, bool fromSongStart, EvPntr& lineEvent,
                             EvPntr& markerEvent, int32_t& markerValue) {
  lineEvent = nullptr;
  markerEvent = nullptr;
  markerValue = 0;
  EvPntr e = nullptr;
  bool found = false;
  ChaseOneTrack(slot, fromSongStart ? 0 : position, e, false, found);
  if (!found) return 0;
  const int64_t windowEnd = fromSongStart ? position : static_cast<int64_t>(position) + PPQ() - 1;
  const EvPntr last = Song.TrackEventTails[slot];
  int32_t bars = 0;
  for (;; e = e->next) {
    if (e->TimeStamp > windowEnd) break;
    if ((e->EventType & 0xF0) == 0xB0 && e->ByteB == 88) {
      const int v = e->ByteC;
      if (v >= 33 && v <= 48) {
        if (fromSongStart || !lineEvent) {
          lineEvent = e;
          bars = v - 32;
        }
      } else if (v == 128) {
        if (fromSongStart || !markerEvent) {
          markerEvent = e;
          markerValue = v;
        }
      }
    }
    if (e == last) break;
  }
  return bars;
}

// The bars-per-line value in force at position, set by the latest such event since the song's
// start; without one, defaultBars applies.
int32_t BarLengthInBeats(int slot, int32_t position, int32_t defaultBars) {
  EvPntr line, marker;
  int32_t markerValue;
  const int32_t bars = FindBarsPerLineEvent(slot, position, true, line, marker, markerValue);
  return bars ? bars : defaultBars;
}

// A line is at least one measure long, so the walks over lines end.
static int32_t LineLength(int slot, int32_t firstMeasure, int32_t defaultBars) {
  return std::max(BarLengthInBeats(slot, MeasureToTick(firstMeasure), defaultBars), 1);
}

int32_t BarAfterBars(int slot, int32_t line, int32_t defaultBars) {
  int32_t measure = 1;
  for (int32_t i = 2; i <= line && measure < kMaxMeasure; ++i)
    measure = std::min(measure + LineLength(slot, measure, defaultBars), kMaxMeasure);
  return measure;
}

int32_t TickAfterBars(int slot, int32_t line, int32_t defaultBars) {
  return MeasureToTick(BarAfterBars(slot, line, defaultBars));
}

int32_t BarOfTickVarying(int slot, int32_t tick, int32_t defaultBars) {
  int32_t line = 1;
  int32_t measure = 1;
  while (measure < kMaxMeasure) {
    const int32_t next = std::min(measure + LineLength(slot, measure, defaultBars), kMaxMeasure);
    if (MeasureToTick(next) > tick) break;
    measure = next;
    ++line;
  }
  return line;
}

}  // namespace vx
