#pragma once
// The program's shared records and the track slots' list pointers. The records
// are allocated once at start-up (AllocateSharedRecords) and handed to the
// engine library; they live until FreeSharedRecords at exit.
#include "core/shared_records.h"

namespace vx {

extern TMetroRec* MetroRec;
extern TMetroRec2* MetroRec2;
extern TTrackVarsRec* TrackVars;
extern TPortVarsRec* PortVars;
extern TTempoVarsRec* TempoVars;
extern MeterVarsRec* MeterVars;
extern TSwitchesRec* Switches;
extern TTimeVarsRec* TimeVars;
extern TCircBufRec* CircBuf;
extern TSMPTERec* SMPTERec;

// Per track slot 0..96 (0 unused here; the scratch list has its own pointers):
// first event, last event and the walking and play cursor.
extern EvPntr TrackEventHeads[kTrackSlotCount + 1];
extern EvPntr TrackEventTails[kTrackSlotCount + 1];
extern EvPntr TrackEventCursors[kTrackSlotCount + 1];

// The song has changes that are not saved.
extern bool SongModified;

// Allocates the ten shared records zero-filled (in the start-up order) and
// gives them their start values; records that already exist are cleared and
// given their start values again. False when memory is exhausted (the records
// allocated so far stay allocated).
bool AllocateSharedRecords();
// Start values of the shared records; every other byte is zero.
void SetSharedRecordDefaults();
// Frees the records; each pointer becomes nil.
void FreeSharedRecords();

}  // namespace vx
