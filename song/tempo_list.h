#pragma once
// The lines of the Tempo Map window and the tempo ramp its Fill command puts
// into the map.
#include <cstdint>
#include <string>

#include "core/shared_records.h"

namespace vx {

// RealToStr10 of the BPM, two leading blanks below 10, one below 100.
std::string TempoToText(double bpm);
// " mmmmm:bb:ttt    " (measure plus barNumberOffset) or " hh:mm:ss:ff     "
// with showSMPTE, then the tempo and a blank.
std::string TempoListLine(const TempoRec& r, bool showSMPTE, int32_t barNumberOffset);
// Whole-BPM tempo changes from start to end over from..thru, evenly spaced;
// the last one at thru with the end tempo.
void FillTempos(int32_t from, int32_t thru, int32_t startTempo, int32_t endTempo);
// The 0-based line of the change in force at a tick.
int32_t TempoLineAtTick(int32_t tick);

}  // namespace vx
