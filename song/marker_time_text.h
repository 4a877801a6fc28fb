#pragma once
// The two time texts of the marker and event windows: measure:beat:tick and
// SMPTE, and the reading of a typed time. The shown measure number carries
// BarNumberOffset; ShowSMPTE chooses how a typed time is read.
#include <cstdint>
#include <string>

namespace vx {

// " mmmmm:bb:ttt": the shown measure right-aligned in 5 characters.
std::string FormatMarkerTimeMBT(int32_t tick);
// " hh:mm:ss:ff".
std::string FormatMarkerTimeSMPTE(int32_t tick);
// The tick of a typed time, or -1 when it names no time (a measure outside
// 1..65,535 after the offset, an hour of 24 or more).
int32_t ParseTimeText(const std::string& text);

}  // namespace vx
