#pragma once
// The meter map: a time-ordered, doubly linked list of meter changes that
// always holds the change at measure 1, tick 0; the chases that fill MeterVars
// (shared with the engine) or a private copy; the measure:beat:tick, measure
// and beat-number conversions; and the lines of varying numbers of bars that
// a track marks with controller 88.
#include <cstdint>

#include "core/shared_records.h"
#include "song/song.h"

namespace vx {

extern MeterRec* MeterHead;
extern MeterRec* MeterTail;
// Current record, moved by the chases; nil after ChaseMeterToTick found no
// later change.
extern MeterRec* MeterCursor;
// Cursor and copy of the conversions that must not move MeterCursor or MeterVars.
extern MeterRec* PrivateMeterCursor;
extern MeterVarsRec PrivateMeterVars;
// Beat numbers count quarter notes instead of the meter's beats.
extern bool QuarterBeatMode;

// Start-up: the one-record map (measure 1, tick 0, 4/4) that is cursor, head
// and tail; an existing map is reset. False when memory is exhausted.
bool InitMeterMap();
// A 16-byte record (zero-filled), nil when memory is exhausted; and its release.
MeterRec* AllocMeterRec();
void FreeMeterRec(MeterRec*& r);

// Ticks per beat of a meter: Trunc(4 / Denominator x PPQ), at least 1.
int32_t MeterTicksPerBeat(const MeterRec& m);

void ResetMeterMap();
void LoadMeterVars(TSong& song = Song);
void ChaseMeterToTick(int32_t tick, TSong& song = Song);
void ChaseMeterByMeasure(uint16_t measure);
void ChaseMeterFromTick(int32_t tick);
void ChaseMeterByMeasurePrivate(int32_t measure);
void ChaseMeterToTickPrivate(int32_t tick);

void TickToMBT(int32_t tick, uint16_t& measure, uint8_t& beat, int32_t& ticks);
uint16_t TickToMeasure(int32_t tick);
uint8_t TickToBeat(int32_t tick);
void MBTToTick(int32_t& tick, uint16_t measure, uint8_t beat, int32_t ticks);
int32_t MeasureToTick(int32_t measure);
int32_t TicksPerBeatAtMeasure(int32_t measure);
uint8_t NumeratorAtMeasure(int32_t measure);
int32_t TicksPerBeatAtTick(int32_t tick);
int32_t BeatsPerMeasureAt(int32_t measure);
int32_t QuarterBeatsPerMeasureAt(int32_t measure);
uint16_t SongLastMeasure();
int32_t TickToBeatNumber(int32_t tick);
int32_t TickToBeatRounded(int32_t tick);
int32_t BeatNumberToTick(int32_t beat);

// cursor := the slot's first event at or after tick (found := true), or its
// last event; with chaseMaps also chases the tempo and meter maps to tick.
void ChaseOneTrack(int slot, int32_t tick, EvPntr& cursor, bool chaseMaps, bool& found);
// Bars per line that controller 88 marks at a position (0 when none): from the
// song start the last mark up to the position wins, otherwise the first mark
// within one beat from the position. Line markers (value 128) are reported
// through markerEvent and markerValue.
int32_t FindBarsPerLineEvent(int slot, int32_t position, bool fromSongStart, EvPntr& lineEvent,
                             EvPntr& markerEvent, int32_t& markerValue);
int32_t BarLengthInBeats(int slot, int32_t position, int32_t defaultBars);
int32_t BarAfterBars(int slot, int32_t line, int32_t defaultBars);
int32_t TickAfterBars(int slot, int32_t line, int32_t defaultBars);
int32_t BarOfTickVarying(int slot, int32_t tick, int32_t defaultBars);

}  // namespace vx
