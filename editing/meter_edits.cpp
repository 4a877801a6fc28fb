/*
 * Maintains the meter map, a doubly linked chain from MeterHead to MeterTail in which Measure is
 * the source and Time is derived. An edit changes measures or signatures first, then
 * RecalcMeterTimes rewrites the times from the head on; DeleteMeterEventsInRange leaves that step
 * to its caller. Searches leave their result in the shared MeterCursor, from which InsertMeter
 * picks the place for a new record. The Meter Map lines are built from the same chain, with a
 * pickup folded into the line after it.
 */
#include "editing/meter_edits.h"

#include <algorithm>
#include <cstdio>

#include "core/window_handles.h"
#include "editing/undo_history.h"
#include "song/meter_map.h"
#include "song/pickup_bar.h"
#include "song/shared_globals.h"

namespace vx {

int32_t MeterListIndex = 0;

namespace {

// A numerator of 0 counts as 1. The product is 64-bit so that LatestMeterTime can add up a total
// beyond the 32-bit range and still compare it with the limit.
int64_t BarTicks(const MeterRec& r) {
  return static_cast<int64_t>(r.Numerator ? r.Numerator : 1) * MeterTicksPerBeat(r);
}

// The time each record would get from the measures; the largest of them.
int64_t LatestMeterTime() {
  // InsertMeter calls this while its change is already in the chain but no Time has been
  // rewritten. The last record's own meter does not count, since no record starts after it.
  int64_t t = 0;
  for (MeterRec* r = MeterHead; r && r != MeterTail; r = r->next)
    t += (static_cast<int64_t>(r->next->Measure) - r->Measure) * BarTicks(*r);
  return t;
}

void Post(HWND w, uint32_t msg, WPARAM wp = 0) {
  if (w != NullWindow) PostMessage(w, msg, wp, 0);
}

}  // namespace

void RecalcMeterTimes() {
  if (!MeterHead) return;
  MeterHead->Time = 0;
  for (MeterRec* r = MeterHead; r != MeterTail; r = r->next) {
    // With bars of 1,920 ticks, a record at measure 3 and tick 3,840 followed by one at measure 5
    // gives 3,840 + 2 * 1,920 = 7,680.
    const int64_t t = r->Time + (static_cast<int64_t>(r->next->Measure) - r->Measure) * BarTicks(*r);
    r->next->Time = static_cast<int32_t>(std::clamp<int64_t>(t, 0, INT32_MAX));
  }
}

int32_t CountMeterEvents() {
  int32_t n = 0;
  for (MeterRec* r = MeterHead; r; r = r->next) {
    ++n;
    if (r == MeterTail) break;
  }
  return n;
}

MeterRec* GetNthMeterEvent(int32_t n) {
  if (n < 0) return nullptr;
  MeterRec* r = MeterHead;
  // Stepping past MeterTail gives null, and the cursor then keeps its old place.
  for (int32_t i = 0; r && i < n; ++i) r = r == MeterTail ? nullptr : r->next;
  if (r) MeterCursor = r;
  return r;
}

void ChaseMeterIndexToTick(int32_t tick) {
  MeterRec* r = MeterHead;
  if (!r) return;
  int32_t i = 0;
  while (r != MeterTail && r->Time < tick) {
    r = r->next;
    ++i;
  }
  MeterCursor = r;
  MeterListIndex = i;
  LoadMeterVars();
}

// The record found may lie before measure when the map ends earlier, so a caller has to compare
// the measures itself, as InsertMeter does.
void ChaseMeterCursorToMeasure(uint16_t measure) {
  MeterRec* r = MeterHead;
  if (!r) return;
  while (r != MeterTail && r->Measure < measure) r = r->next;
  MeterCursor = r;
}

bool InsertMeter(uint16_t measure, uint8_t numerator, uint8_t denominator, bool redraw, TSong& song) {
  if (!MeterHead || measure < 1) return false;
  ChaseMeterCursorToMeasure(measure);
  MeterRec* c = MeterCursor;
  if (c->Measure == measure) {
    const uint8_t oldN = c->Numerator, oldD = c->Denominator;
    // Written on trial, because LatestMeterTime reads the chain; the old values go back if a later
    // record would start past the limit.
    c->Numerator = numerator;
    c->Denominator = denominator;
    if (LatestMeterTime() > kMaxMeterTick) {
      c->Numerator = oldN;
      c->Denominator = oldD;
      return false;
    }
    RecalcMeterTimes();
    if (redraw) Post(MeterMapHandle, WM_USER + 1);
    song.SongModified = true;
    return true;
  }
  MeterRec* n = AllocMeterRec();
  if (!n) return false;
  n->Measure = measure;
  n->Numerator = numerator;
  n->Denominator = denominator;
  // Equal measures were handled above, so c is either the first later record or the tail. With
  // records at 1, 5 and 9, measure 7 stops at 9 and goes in before it, while measure 12 also stops
  // at 9 but is appended.
  if (measure < c->Measure) {
    n->next = c;
    n->last = c->last;
    if (c->last) c->last->next = n;
    else MeterHead = n;
    c->last = n;
  } else {
    n->last = c;
    n->next = nullptr;
    c->next = n;
    MeterTail = n;
  }
  // Unlinks the trial record again. The cursor moves to the head so that it cannot point at the
  // freed record.
  if (LatestMeterTime() > kMaxMeterTick) {
    if (n->last) n->last->next = n->next;
    else MeterHead = n->next;
    if (n->next) n->next->last = n->last;
    if (MeterTail == n) MeterTail = n->last;
    FreeMeterRec(n);
    MeterCursor = MeterHead;
    return false;
  }
  RecalcMeterTimes();
  MeterCursor = n;
  LoadMeterVars(song);
  if (redraw) {
    // n->Time is valid only because RecalcMeterTimes has already run.
    if (song.TimeVars) song.TimeVars->CurrentTick = n->Time;
    Post(MeterMapHandle, WM_USER + 1);
    Post(MainWindowHandle, WM_USER + 4);
  }
  song.SongModified = true;
  return true;
}

bool DeleteMeterRecord(MeterRec* r, TSong& song) {
  if (!r || !MeterHead || MeterHead == MeterTail) return false;
  bool result = true;
  if (r == MeterHead) {
    // The second record's meter now also covers the removed one's bars. With records at 1, 5 and
    // 9, the one at 5 moves to 1 and lasts eight bars instead of four.
    MeterHead = r->next;
    MeterHead->last = nullptr;
    MeterHead->Measure = 1;
    MeterHead->Time = 0;
    result = false;
  } else {
    r->last->next = r->next;
    if (r->next) r->next->last = r->last;
    if (r == MeterTail) {
      MeterTail = r->last;
      MeterTail->next = nullptr;
    }
  }
  FreeMeterRec(r);
  if (!MeterCursor) MeterCursor = MeterHead;
  RecalcMeterTimes();
  song.SongModified = true;
  return result;
}

void DeleteMeterEventsInRange(int32_t from, int32_t thru) {
  if (!MeterHead) return;
  ChaseMeterFromTick(from);
  MeterRec* r = MeterCursor;
  if (!r || r->Time < from || r->Time > thru) return;
  while (r && r->Time >= from && r->Time <= thru) {
    const bool last = r == MeterTail;
    // Both the successor and the tail test are taken before r is freed.
    MeterRec* next = last ? nullptr : r->next;
    if (r != MeterHead) {
      r->last->next = r->next;
      if (r->next) r->next->last = r->last;
      if (last) {
        MeterTail = r->last;
        MeterTail->next = nullptr;
      }
      FreeMeterRec(r);
    }
    r = next;
  }
  MeterCursor = MeterHead;
}

void ShiftMeterMeasures(int32_t delta, int32_t from, int32_t thru) {
  if (!MeterHead) return;
  // The range is tested against the times from before the shift, as they are recomputed only at
  // the end. With records at measures 1, 3 and 6 all in range and a delta of -4, the measures
  // become 1, 1 and 2, and the loop below then drops the first record.
  for (MeterRec* r = MeterHead; r; r = r == MeterTail ? nullptr : r->next) {
    if (r->Time >= from && r->Time <= thru)
      r->Measure = static_cast<uint16_t>(std::clamp<int32_t>(r->Measure + delta, 1, 65535));
  }
  MeterHead->Measure = 1;
  // DropLeadingMeasureOne: the last of the leading records at measure 1 stays first.
  while (MeterHead != MeterTail && MeterHead->next->Measure == 1) {
    MeterRec* old = MeterHead;
    MeterHead = old->next;
    MeterHead->last = nullptr;
    FreeMeterRec(old);
  }
  if (!MeterCursor) MeterCursor = MeterHead;
  RecalcMeterTimes();
}

bool CopyMeterRangeToChain(uint8_t mode, int32_t from, int32_t thru, MeterRec*& srcCursor, MeterRec*& /*srcHead*/,
                           MeterRec*& srcTail, MeterRec*& copy, MeterRec*& firstCopy, MeterRec*& lastCopy,
                           uint8_t level) {
  firstCopy = lastCopy = copy = nullptr;
  // srcCursor must already stand on the first record wanted; if it lies outside the range, the
  // result is an empty chain and still a success.
  MeterRec* s = srcCursor;
  if (!s || s->Time < from || s->Time > thru) return true;
  int32_t count = 0;
  while (s) {
    MeterRec* n = AllocMeterRec();
    if (!n) {
      for (MeterRec* f = firstCopy; f;) {
        MeterRec* next = f->next;
        FreeMeterRec(f);
        f = next;
      }
      firstCopy = lastCopy = copy = nullptr;
      return false;
    }
    *n = *s;
    n->Time -= from;
    // The struct copy also took over the source's links, so both are replaced to keep the two
    // chains apart.
    n->next = nullptr;
    n->last = lastCopy;
    if (lastCopy) lastCopy->next = n;
    else firstCopy = n;
    lastCopy = n;
    ++count;
    if (s == srcTail || !s->next || s->next->Time > thru) break;
    s = s->next;
  }
  // The source cursor ends on the last record copied, not on the one after it.
  srcCursor = s;
  copy = firstCopy;
  if (mode == 2) UndoVars.UndoLevelMeter[level].Count += count;
  return true;
}

std::string FormatMeterLine(const MeterRec& r, int32_t barNumberOffset) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%5d %2d/%d ", static_cast<int>(r.Measure) + barNumberOffset, r.Numerator,
                r.Denominator);
  std::string s(buf);
  // A two-digit denominator makes 12 characters, as in " 1000 12/16 ", and the cut then drops the
  // closing space.
  if (s.size() > 11) s.resize(11);
  return s;
}

std::vector<TMeterLine> ShownMeterLines() {
  std::vector<TMeterLine> lines;
  MeterRec* r = MeterHead;
  if (!r) return lines;
  if (SongStartsWithPickup()) {
    // Pairs the pickup's bar with the following record's meter, then goes on after both.
    lines.push_back({r, r->next});
    r = r->next == MeterTail ? nullptr : r->next->next;
  }
  for (; r; r = r == MeterTail ? nullptr : r->next) lines.push_back({r, r});
  return lines;
}

std::string FormatMeterLine(const TMeterLine& line, int32_t barNumberOffset) {
  // Works on a copy, so the pickup's measure is printed without changing the record in the map.
  MeterRec shown = *line.Meter;
  shown.Measure = line.Start->Measure;
  return FormatMeterLine(shown, barNumberOffset);
}

bool DeleteMeterLine(const TMeterLine& line, TSong& song) {
  if (line.Start == line.Meter) return DeleteMeterRecord(line.Meter, song);
  // The pickup's line: the meter after the pickup goes and the next change
  // follows the pickup; with no next change there is nothing to delete.
  MeterRec* next = line.Meter == MeterTail ? nullptr : line.Meter->next;
  if (!next) return false;
  // Read before the record is freed. With a pickup at 1, 4/4 at 2 and 3/4 at 10, deleting the
  // first line moves the 3/4 from measure 10 to 2.
  const uint16_t measure = line.Meter->Measure;
  DeleteMeterRecord(line.Meter, song);
  next->Measure = measure;
  // Needed a second time, because DeleteMeterRecord computed the times while next still had its
  // old measure.
  RecalcMeterTimes();
  return false;
}

}  // namespace vx
