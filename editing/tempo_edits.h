#pragma once
// Setting the tempo in force: the value goes into the tempo map and the
// engine's tempo state, and the engine follows it at once.
#include "song/song.h"

namespace vx {

// Sets the tempo of the change in force (the record TempoCursor points at,
// else the last) and TempoVars->BPM to bpm, recomputes the map's times and
// lets the engine follow from the current position; stopped, audio events
// keep their bars. Refused (false, nothing changes) while audio plays or
// before a song exists.
bool SetTempoInForce(TSong& song, double bpm);

}  // namespace vx
