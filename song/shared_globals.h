#pragma once
// The program's shared records and the track slots' list pointers. The records
// are allocated once at start-up (AllocateSharedRecords) and handed to the
// engine library; they live until FreeSharedRecords at exit.
#include "core/shared_records.h"
#include "song/song.h"

namespace vx {

extern TMetroRec* MetroRec;
extern TMetroRec2* MetroRec2;
extern TPortVarsRec* PortVars;
extern TCircBufRec* CircBuf;
extern TSMPTERec* SMPTERec;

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
