/*
 * Keeps the song's tempo changes as a linked list in tick order, each record holding the tempo
 * that applies from its tick and the milliseconds at which it starts. Searches find the record for
 * a tick or a time, resuming from a hint while the map is unchanged. Chases copy that record into
 * TempoVars, or into TempoSegmentCache for the search by time, and TickToMs and SegmentMsToTick
 * convert from those copies, so the matching chase has to come first. TickAtMs and MsAtTick search
 * for themselves and leave the cursor and TempoVars alone.
 */
#include "song/tempo_map.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/time_rounding.h"
#include "platform/beep.h"
#include "song/shared_globals.h"

namespace vx {

TempoRec* TempoHead = nullptr;
TempoRec* TempoTail = nullptr;
TempoRec* TempoCursor = nullptr;
TTempoVarsRec TempoSegmentCache = {};
TempoRec* TempoSegmentCursor = nullptr;
std::atomic<bool> TempoSegmentBusy{false};
std::mutex TempoLock;
int32_t TempoListIndex = 0;
int32_t ChordNoteSeparationMS = 0;
int32_t ChordTotalSeparationMS = 0;

namespace {

constexpr double kStartTempo = 120.0;

// Moves on with each map change. A hint stamped with another value is ignored, since its record
// may have been freed or moved.
std::atomic<uint32_t> g_generation{1};
TTempoChaseHint g_tickHint;     // ChaseTempoToTick
TTempoChaseHint g_fromHint;     // ChaseTempoFromTick, SeekTempoFromTick
TTempoChaseHint g_segmentHint;  // ChaseTempoSegmentByMs

uint32_t Generation() { return g_generation.load(std::memory_order_acquire); }

bool HintUsable(const TTempoChaseHint& hint) { return hint.Rec && hint.Generation == Generation(); }

// Ticks per second of a tempo at the song's resolution.
long double TicksPerSecondOf(const TSong& song, double tempo) {
  return static_cast<long double>(tempo) / 60.0L * song.TempoVars->PPQ;
}

bool PositiveTempo(double bpm) { return std::isfinite(bpm) && bpm > 0.0; }

// A chase never leaves a cursor on a record that an edit freed.
void ForgetRecord(TempoRec* r) {
  if (TempoCursor == r) TempoCursor = nullptr;
  if (TempoSegmentCursor == r) TempoSegmentCursor = nullptr;
}

}  // namespace

// Zeroed memory gives a new record tick 0, 0 ms and no successor, so InitTempoMap only has to set
// the tempo.
TempoRec* AllocTempoRec() { return static_cast<TempoRec*>(std::calloc(1, sizeof(TempoRec))); }

void FreeTempoRec(TempoRec*& r) {
  if (r) {
    ForgetRecord(r);
    std::free(r);
  }
  r = nullptr;
  TempoMapChanged();
}

void TempoMapChanged() { g_generation.fetch_add(1, std::memory_order_acq_rel); }

bool InitTempoMap() {
  if (TempoHead) {
    ResetTempoMap();
    return true;
  }
  TempoRec* r = AllocTempoRec();
  if (!r) return false;
  r->Tempo = kStartTempo;
  TempoHead = TempoTail = TempoCursor = r;
  TempoMapChanged();
  return true;
}

TempoRec* FindTempoAtTick(int32_t tick, TTempoChaseHint& hint) {
  // A hint can only start the walk if it lies at or before the tick, because the list has no way
  // back; otherwise the walk starts at the head.
  TempoRec* r = (HintUsable(hint) && hint.Rec->Time <= tick) ? hint.Rec : TempoHead;
  if (!r) return nullptr;
  while (r != TempoTail && r->next->Time <= tick) r = r->next;
  hint.Rec = r;
  hint.Generation = Generation();
  return r;
}

TempoRec* FindTempoAtMs(long double ms, TTempoChaseHint& hint) {
  TempoRec* r = (HintUsable(hint) && hint.Rec->Ms <= ms) ? hint.Rec : TempoHead;
  if (!r) return nullptr;
  while (r != TempoTail && r->next->Ms <= ms) r = r->next;
  hint.Rec = r;
  hint.Generation = Generation();
  return r;
}

// The first record whose Time >= tick, or the last record.
static TempoRec* FindTempoFromTick(int32_t tick) {
  TempoRec* r = (HintUsable(g_fromHint) && g_fromHint.Rec->Time < tick) ? g_fromHint.Rec : TempoHead;
  if (!r) return nullptr;
  TempoRec* before = nullptr;
  while (r != TempoTail && r->Time < tick) {
    before = r;
    r = r->next;
  }
  // Remembers the record before the result: the hint must lie strictly before the next tick asked
  // for, so a repeated search for the same tick can still use it.
  g_fromHint.Rec = before ? before : r;
  g_fromHint.Generation = Generation();
  return r;
}

// Keeps the tail record as the new single one, so the reset needs no allocation and cannot fail.
void ResetTempoMap() {
  if (!TempoHead) return;
  TempoRec* keep = TempoTail;
  TempoRec* r = TempoHead;
  while (r != keep) {
    TempoRec* next = r->next;
    FreeTempoRec(r);
    r = next;
  }
  keep->next = nullptr;
  keep->Tempo = kStartTempo;
  keep->Time = 0;
  keep->Ms = 0.0;
  TempoHead = TempoTail = TempoCursor = keep;
  TempoMapChanged();
}

// Adds up the segment lengths from the head. At 480 PPQ, 120 BPM runs 960 ticks per second, so a
// change at tick 960 starts at 1000 ms; if that change is to 60 BPM, one at tick 1440 starts at
// 2000 ms. It has to run after a change of tempo, tick or PPQ.
void RecalcTempoMapMs(const TSong& song) {
  TempoMapChanged();
  if (!TempoHead || TempoHead == TempoTail) return;
  long double tps = TicksPerSecondOf(song, TempoHead->Tempo);
  TempoHead->Ms = 0.0;
  TempoRec* p = TempoHead;
  do {
    TempoRec* r = p->next;
    // A segment without a positive tempo takes no time instead of forever.
    const long double span = tps > 0 ? (static_cast<long double>(r->Time) - p->Time) * (1000.0L / tps) : 0.0L;
    r->Ms = static_cast<double>(span + p->Ms);
    tps = TicksPerSecondOf(song, r->Tempo);
    p = r;
  } while (p != TempoTail);
}

void LoadTempoVars(TSong& song) {
  if (!TempoCursor) return;
  song.TempoVars->BPM = TempoCursor->Tempo;
  song.TempoVars->TicksPerSecond = static_cast<double>(TicksPerSecondOf(song, TempoCursor->Tempo));
  song.TempoVars->SegmentTick = TempoCursor->Time;
  song.TempoVars->SegmentMs = TempoCursor->Ms;
}

void ChaseTempoToTick(int32_t tick, TSong& song) {
  TempoRec* r = FindTempoAtTick(tick, g_tickHint);
  if (!r) return;
  TempoCursor = r;
  LoadTempoVars(song);
  // A nil cursor says that no change follows. It is cleared after LoadTempoVars, which does
  // nothing without a cursor.
  if (r == TempoTail) TempoCursor = nullptr;
}

void ChaseTempoFromTick(int32_t tick) {
  // Lands on the first change at or after the tick, not the one in force. With changes at 0 and
  // 960, tick 500 loads the one at 960, where ChaseTempoToTick loads the one at 0.
  SeekTempoFromTick(tick);
  LoadTempoVars();
}

void SeekTempoFromTick(int32_t tick) {
  if (TempoRec* r = FindTempoFromTick(tick)) TempoCursor = r;
}

// Walks from the head without a hint, because the index has to be counted along the way.
void SeekTempoIndexFromTick(int32_t tick) {
  if (!TempoHead) return;
  TempoRec* r = TempoHead;
  int32_t index = 0;
  while (r != TempoTail && r->Time < tick) {
    r = r->next;
    ++index;
  }
  TempoCursor = r;
  TempoListIndex = index;
}

TempoRec* FindPrevTempo(TempoRec* r) {
  TempoRec* p = TempoHead;
  while (p && p != TempoTail && p->next != r) p = p->next;
  return (p && p->next == r) ? p : nullptr;
}

bool NextTempoRecord() {
  // A nil cursor (no change follows the last chase) has no next record.
  if (!TempoHead || !TempoCursor || TempoCursor == TempoTail) return false;
  TempoCursor = TempoCursor->next;
  return true;
}

TempoRec* GetNthTempo(int32_t n) {
  if (!TempoHead) return nullptr;
  TempoRec* r = TempoHead;
  int32_t i = 0;
  while (i < n && r != TempoTail) {
    r = r->next;
    ++i;
  }
  // The cursor moves even when nil is returned: to the last record for an n past the end, to the
  // head for a negative one.
  TempoCursor = r;
  return (n >= 0 && i == n) ? r : nullptr;
}

int32_t CountTempoRecords() {
  if (!TempoHead) return 0;
  int32_t n = 1;
  for (TempoRec* r = TempoHead; r != TempoTail; r = r->next) ++n;
  return n;
}

// Uses TempoVars as loaded, so the tick has to lie in that segment. The distance is rounded before
// the segment start is added: at 480 ticks per second, 40 ticks past a segment starting at 2000 ms
// are 83.33, giving 2083.
int64_t TickToMs(int32_t tick) {
  const TTempoVarsRec& tv = *Song.TempoVars;
  if (!(tv.TicksPerSecond > 0)) return RoundHalfEven(tv.SegmentMs);
  const long double d = static_cast<long double>(tick) - tv.SegmentTick;
  return RoundHalfEven(RoundHalfEven(d * (1000.0L / tv.TicksPerSecond)) + static_cast<long double>(tv.SegmentMs));
}

double TickToMsExact(int32_t tick) {
  ChaseTempoToTick(tick);
  const TTempoVarsRec& tv = *Song.TempoVars;
  if (!(tv.TicksPerSecond > 0)) return tv.SegmentMs;
  const long double d = static_cast<long double>(tick) - tv.SegmentTick;
  return static_cast<double>(d * (1000.0L / tv.TicksPerSecond) + tv.SegmentMs);
}

int32_t MsToTicksAt(double ms, double ticksPerBeat, double bpm) {
  // 60 ms at 480 ticks per beat and 120 BPM are 57.6 ticks, rounded to 58.
  const long double v = static_cast<long double>(ms) / 1000.0L * ticksPerBeat * (static_cast<long double>(bpm) / 60.0L);
  return PinToInt32(RoundHalfEven(v));
}

int32_t MsToTicksA(double bpm) {
  const int32_t t = MsToTicksAt(ChordNoteSeparationMS, Song.TempoVars->PPQ, bpm);
  return t > 1 ? t : 1;
}

int32_t MsToTicksB(double bpm) {
  const int32_t t = MsToTicksAt(ChordTotalSeparationMS, Song.TempoVars->PPQ, bpm);
  return t > 1 ? t : 1;
}

void ChaseTempoSegmentByMs(double ms) {
  // A call that finds another one running beeps and leaves the cache as it was. The flag also
  // guards g_segmentHint.
  if (TempoSegmentBusy.exchange(true, std::memory_order_acq_rel)) {
    MessageBeep(0xFFFFFFFF);
    return;
  }
  if (TempoRec* r = FindTempoAtMs(ms, g_segmentHint)) {
    // The whole record is copied first so that PPQ comes along; the rate below is computed from
    // it.
    std::memcpy(&TempoSegmentCache, Song.TempoVars, sizeof(TTempoVarsRec));
    TempoSegmentCache.BPM = r->Tempo;
    TempoSegmentCache.TicksPerSecond =
        static_cast<double>(static_cast<long double>(r->Tempo) / 60.0L * TempoSegmentCache.PPQ);
    TempoSegmentCache.SegmentTick = r->Time;
    TempoSegmentCache.SegmentMs = r->Ms;
    TempoSegmentCursor = r;
  }
  TempoSegmentBusy.store(false, std::memory_order_release);
}

int32_t SegmentMsToTick(int32_t ms) {
  const TTempoVarsRec& c = TempoSegmentCache;
  // The segment start is rounded to whole milliseconds like the argument. For a segment at tick
  // 960 and 1000.4 ms with 960 ticks per second, 1250 ms gives 250 x 0.96 = 240, so tick 1200.
  const long double d = static_cast<long double>(ms) - RoundHalfEven(c.SegmentMs);
  return PinToInt32(RoundHalfEven(d * (c.TicksPerSecond / 1000.0L)) + c.SegmentTick);
}

bool InsertTempo(int32_t tick, bool redraw, double bpm, TSong& song) {
  if (!PositiveTempo(bpm) || !TempoHead) return false;
  SeekTempoIndexFromTick(tick);
  TempoRec* found = TempoCursor;
  if (found->Time == tick) {
    found->Tempo = bpm;
    RecalcTempoMapMs(song);
    song.SongModified = true;
    return true;
  }
  TempoRec* r = AllocTempoRec();
  if (!r) return false;
  // The seek gave either the first record after the tick, so the new one goes before it, or a tail
  // that lies before the tick, so the new one becomes the tail.
  if (tick < found->Time) {
    if (found == TempoHead) {
      TempoHead = r;
    } else {
      FindPrevTempo(found)->next = r;
    }
    r->next = found;
  } else {
    r->next = nullptr;
    found->next = r;
    TempoTail = r;
  }
  r->Tempo = bpm;
  r->Time = tick;
  if (redraw) song.TimeVars->CurrentTick = tick;
  RecalcTempoMapMs(song);
  song.SongModified = true;
  return true;
}

bool DeleteTempoRecord(TempoRec* r, TSong& song) {
  if (!r || !TempoHead || TempoHead == TempoTail) return false;
  bool result;
  TempoRec* successor;
  if (r == TempoHead) {
    TempoHead = r->next;
    // The map has to start at tick 0, so the second record's tempo now also covers the deleted
    // head's stretch. This case returns false although a record was removed.
    TempoHead->Time = 0;
    TempoHead->Ms = 0.0;
    successor = TempoHead;
    result = false;
  } else {
    TempoRec* p = FindPrevTempo(r);
    if (!p) return false;  // not a record of the map
    if (r == TempoTail) {
      TempoTail = p;
      p->next = nullptr;
      successor = p;
    } else {
      p->next = r->next;
      successor = r->next;
    }
    result = true;
  }
  // Noted before the free, which sets a cursor on the freed record to nil.
  const bool cursorOnIt = TempoCursor == r;
  FreeTempoRec(r);
  if (cursorOnIt) TempoCursor = successor;
  RecalcTempoMapMs(song);
  song.SongModified = true;
  return result;
}

// Removes the changes from..thru but keeps the head, even if it lies in the range. With changes at
// 0, 480, 960 and 1920, the range 0..960 frees 480 and 960 and leaves the cursor on 1920. The
// remaining Ms values stay as they were until RecalcTempoMapMs runs.
bool DeleteTemposInRange(int32_t from, int32_t thru) {
  if (!TempoHead) return false;
  ChaseTempoFromTick(from);
  TempoRec* cursor = TempoCursor;
  if (cursor->Time < from || cursor->Time > thru) return false;
  // p is the last record that stays; freed records are unlinked from it. It is nil only until the
  // head has been passed.
  TempoRec* p = cursor == TempoHead ? nullptr : FindPrevTempo(cursor);
  bool removed = false;
  bool reachedEnd = false;
  while (!reachedEnd) {
    TempoRec* r = cursor;
    if (r != TempoHead) p->next = r->next;
    if (r == TempoTail) {
      TempoTail = p ? p : TempoHead;
      reachedEnd = true;
    } else {
      cursor = r->next;
    }
    if (r != TempoHead) {
      FreeTempoRec(r);
      removed = true;
    } else {
      p = TempoHead;
    }
    if (!reachedEnd && cursor->Time > thru) break;
  }
  // The cursor ends on the first record after the range, or on the last one.
  TempoCursor = reachedEnd ? TempoTail : cursor;
  TempoMapChanged();
  return removed;
}

// A second record at the first one's time replaces it.
static void DropDoubledFirstTempo() {
  if (TempoHead != TempoTail && TempoHead->next->Time == TempoHead->Time) {
    TempoRec* old = TempoHead;
    const bool cursorOnIt = TempoCursor == old;
    TempoHead = old->next;
    FreeTempoRec(old);
    if (cursorOnIt) TempoCursor = TempoHead;
  }
}

void ShiftTemposInRange(int32_t offset, int32_t from, int32_t thru) {
  if (!TempoHead) return;
  for (TempoRec* r = TempoHead;; r = r->next) {
    if (r->Time >= from && r->Time <= thru) {
      // Added in 64 bits so that a large offset cannot overflow before the result is pinned.
      const int64_t t = static_cast<int64_t>(r->Time) + offset;
      r->Time = PinToInt32(t);
    }
    if (r->Time < 0) r->Time = 0;
    if (r == TempoTail) break;
  }
  // The head may have been shifted too, but the map has to start at tick 0.
  TempoHead->Time = 0;
  DropDoubledFirstTempo();
  RecalcTempoMapMs();
}

bool ScaleAllTempos(double factor, const TSong& song) {
  if (!PositiveTempo(factor) || !TempoHead) return false;
  for (TempoRec* r = TempoHead;; r = r->next) {
    r->Tempo *= factor;
    if (r == TempoTail) break;
  }
  DropDoubledFirstTempo();
  RecalcTempoMapMs(song);
  return true;
}

int32_t TickAtMs(double ms) {
  TTempoChaseHint hint;
  const TempoRec* r = FindTempoAtMs(ms, hint);
  if (!r || !(r->Tempo > 0)) return 0;
  // With 60 BPM from tick 960 at 1000 ms and 480 PPQ, 1500 ms gives 960 + 500 x 60 x 480 / 60000 =
  // 1200.
  const long double t = r->Time + (static_cast<long double>(ms) - r->Ms) * r->Tempo * Song.TempoVars->PPQ / 60000.0L;
  return PinToInt32(RoundHalfEven(t));
}

double MsAtTick(int32_t tick) {
  TTempoChaseHint hint;
  const TempoRec* r = FindTempoAtTick(tick, hint);
  if (!r || !(r->Tempo > 0)) return 0;
  // The reverse of TickAtMs without rounding: tick 1200 in that segment gives 1000 + 240 x 60000 /
  // 28800 = 1500 ms.
  return r->Ms + (static_cast<double>(tick) - r->Time) * 60000.0 / (r->Tempo * Song.TempoVars->PPQ);
}

}  // namespace vx
