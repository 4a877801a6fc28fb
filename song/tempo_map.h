#pragma once
// The tempo map: a time-ordered list of tempo changes, never empty, whose
// first record is at tick 0 and 0 ms; the chases that fill TempoVars from it;
// the tick/millisecond conversions; and the elementary edits of the map.
//
// Chases walk on from where the previous chase of the same kind stopped when
// the map has not changed since, so a forward walk through a song costs
// constant time per conversion; any change of the map (through these
// operations or RecalcTempoMapMs) makes the next chase start from TempoHead.
#include <cstdint>
#include <mutex>

#include "core/shared_records.h"
#include "song/song.h"

namespace vx {

extern TempoRec* TempoHead;
extern TempoRec* TempoTail;
// Current record, moved by the chases; nil after ChaseTempoToTick found no
// later change.
extern TempoRec* TempoCursor;

// Tempo segment used alongside the audio side, with its own cursor, so that
// those conversions never move TempoCursor or TempoVars. Used under TempoLock.
extern TTempoVarsRec TempoSegmentCache;
extern TempoRec* TempoSegmentCursor;
// Set while ChaseTempoSegmentByMs runs.
extern std::atomic<bool> TempoSegmentBusy;
// Guards TempoSegmentCache and TempoSegmentCursor.
extern std::mutex TempoLock;

// 0-based position of the record SeekTempoIndexFromTick found.
extern int32_t TempoListIndex;

// Chord-note and total chord separation settings in milliseconds.
extern int32_t ChordNoteSeparationMS;
extern int32_t ChordTotalSeparationMS;

// A 24-byte record (zero-filled), nil when memory is exhausted; and its release.
TempoRec* AllocTempoRec();
void FreeTempoRec(TempoRec*& r);

// Start-up: the one-record map (120 BPM at tick 0, 0 ms) that is cursor, head
// and tail; an existing map is reset. False when memory is exhausted.
bool InitTempoMap();

// Tells the chases that records were linked, unlinked or retimed by code
// outside this unit (RecalcTempoMapMs does it too).
void TempoMapChanged();

// Where a chase left off, valid until the map changes.
struct TTempoChaseHint {
  TempoRec* Rec = nullptr;
  uint32_t Generation = 0;
};
// The last record whose Time <= tick (the first record for an earlier tick).
TempoRec* FindTempoAtTick(int32_t tick, TTempoChaseHint& hint);
// The last record whose Ms <= ms (the first record for an earlier time).
TempoRec* FindTempoAtMs(long double ms, TTempoChaseHint& hint);

// Tempo-map conversions that leave TempoVars alone (the engine may read it).
int32_t TickAtMs(double ms);
double MsAtTick(int32_t tick);

void ResetTempoMap();
void RecalcTempoMapMs(const TSong& song = Song);
void LoadTempoVars(TSong& song = Song);
void ChaseTempoToTick(int32_t tick, TSong& song = Song);
void ChaseTempoFromTick(int32_t tick);
void SeekTempoFromTick(int32_t tick);
void SeekTempoIndexFromTick(int32_t tick);
TempoRec* FindPrevTempo(TempoRec* r);
bool NextTempoRecord();
TempoRec* GetNthTempo(int32_t n);
int32_t CountTempoRecords();

// Milliseconds of a tick from the segment in TempoVars (chase first).
int64_t TickToMs(int32_t tick);
// Chases to the tick, then the unrounded milliseconds.
double TickToMsExact(int32_t tick);
int32_t MsToTicksAt(double ms, double ticksPerBeat, double bpm);
int32_t MsToTicksA(double bpm);
int32_t MsToTicksB(double bpm);

// Fills TempoSegmentCache with the segment in force at ms (callers hold TempoLock).
void ChaseTempoSegmentByMs(double ms);
// The tick of ms in the segment of TempoSegmentCache.
int32_t SegmentMsToTick(int32_t ms);

// Sets the tempo at a tick: changes the record at that tick or links a new
// one. With redraw a new record also moves CurrentTick to the tick (the Tempo
// Map window then refreshes itself). False when nothing changed (no memory,
// or a tempo that is not a positive number).
bool InsertTempo(int32_t tick, bool redraw, double bpm, TSong& song = Song);
bool DeleteTempoRecord(TempoRec* r, TSong& song = Song);
bool DeleteTemposInRange(int32_t from, int32_t thru);
void ShiftTemposInRange(int32_t offset, int32_t from, int32_t thru);
// False (no change) for a factor that is not a positive number.
bool ScaleAllTempos(double factor, const TSong& song = Song);

}  // namespace vx
