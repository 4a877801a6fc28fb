#pragma once
// Edits of the meter map: insert or change a meter at a measure, delete,
// shift measures, delete a range, recompute the times from the measures, copy
// a range into a chain (the undo history's per-level copy), and the line the
// Meter Map window shows for a record.
#include <cstdint>
#include <string>
#include <vector>

#include "core/shared_records.h"
#include "song/song.h"

namespace vx {

// The highest tick a meter change may start at (24-bit song times).
constexpr int32_t kMaxMeterTick = 16777215;

// The list index of the record the last ChaseMeterIndexToTick found.
extern int32_t MeterListIndex;

// Sets every record's Time after the first from the measures before it; the
// cursor stays where it was.
void RecalcMeterTimes();
// Records in the map (at least 1 once the map exists).
int32_t CountMeterEvents();
// Moves MeterCursor to the n-th record (from 0); nil when the map is shorter.
MeterRec* GetNthMeterEvent(int32_t n);
// MeterCursor := the first record at or after tick, or the last; fills
// MeterVars and MeterListIndex from it.
void ChaseMeterIndexToTick(int32_t tick);
// MeterCursor := the first record at or after measure, or the last.
void ChaseMeterCursorToMeasure(uint16_t measure);

// Inserts a meter at a measure, or changes the meter of the record at that
// measure. With redraw the play position moves to a new record's tick and the
// Meter Map window refills. False, with the map unchanged, when a meter
// change would start past kMaxMeterTick or memory is exhausted.
bool InsertMeter(uint16_t measure, uint8_t numerator, uint8_t denominator, bool redraw, TSong& song = Song);
// Deletes a record; false when it was the only one (nothing changes) or the
// first one (the second becomes measure 1, tick 0), so callers refill.
bool DeleteMeterRecord(MeterRec* r, TSong& song = Song);
// Unlinks and frees every record with Time in from..thru except the first;
// times are not recomputed.
void DeleteMeterEventsInRange(int32_t from, int32_t thru);
// Adds delta to the measure of every record in from..thru (at least 1), keeps
// the first at measure 1, drops leading duplicates of measure 1.
void ShiftMeterMeasures(int32_t delta, int32_t from, int32_t thru);
// Copies the records from srcCursor with Time in from..thru into a new chain
// (times less from). Mode 2 counts the copies into the undo level's meter
// copy. False when memory ran out (the partial chain is freed).
bool CopyMeterRangeToChain(uint8_t mode, int32_t from, int32_t thru, MeterRec*& srcCursor, MeterRec*& srcHead,
                           MeterRec*& srcTail, MeterRec*& copy, MeterRec*& firstCopy, MeterRec*& lastCopy,
                           uint8_t level = 0);

// "    1  6/16": displayed measure in 5, a space, numerator in 2, "/",
// denominator, a space; cut to 11 characters.
std::string FormatMeterLine(const MeterRec& r, int32_t barNumberOffset);

// A line of the Meter Map window: the meter a musician reads from a bar on.
// A pickup has no line of its own: the first line is the meter after it,
// starting at the pickup's bar.
struct TMeterLine {
  MeterRec* Start;  // where the line's bar starts (its Measure and Time)
  MeterRec* Meter;  // the record that holds the meter; edits change it
};
std::vector<TMeterLine> ShownMeterLines();
std::string FormatMeterLine(const TMeterLine& line, int32_t barNumberOffset);
// Deletes a line's meter. The only line is kept (false). Deleting the first
// line of a song with a pickup keeps the pickup and lets the next meter
// follow it. False when the list must be refilled.
bool DeleteMeterLine(const TMeterLine& line, TSong& song = Song);

}  // namespace vx
