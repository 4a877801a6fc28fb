#pragma once
// Empties the engine's notification ring on the main thread: position
// reports, tempo changes, notes and input become song notices to the windows,
// stop requests stop the transport. Called by the 10 ms main timer and by
// WM_USER+1. While the clock runs at most 25 records are handled per call,
// and each only once its due time has come, so displays keep step with the sound.
#include <cstdint>
#include <string>

namespace vx {

struct EvRec;

// Set once start-up has finished; until then the drain does nothing.
extern bool EngineDrainEnabled;

// The ms clock of the due times (timeGetTime); tests may replace it.
extern int64_t (*EngineNotifyClock)();

// One pass over the ring; the number of records handled.
int EngineNotifyMsg();

// The tempo as the tool bar shows it: whole above 999, else three decimals.
std::string TempoCaption(double bpm);
// The tempo the engine reports as it passes a tempo change: whole above 999,
// else three decimals without trailing zeros.
std::string PassedTempoCaption(double bpm);

}  // namespace vx
