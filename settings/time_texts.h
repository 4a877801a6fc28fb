#pragma once
// The two time texts the windows share: a tick as bar:beat:tick in the meter
// held in MeterVars, and as hh:mm:ss:ff SMPTE time; plus the small pieces of
// the position displays that are pure text (key names, title, status texts).
// Main thread only.
#include <cstdint>
#include <string>

namespace vx {

// Bar (plus the measure-number offset of the options), beat with 2 digits and
// the tick within the beat with 3 digits (4 at 1,920 PPQ or more). Chases the
// meter to tick first (engine held) when MeterVars holds no meter or lies after it.
void TicksToBarBeatTickText(int32_t tick, std::string& text);
std::string TicksToBarBeatTickText(int32_t tick);

// "hh:mm:ss:ff " of the tick through the tempo map and the SMPTE settings.
void TicksToSmpteText(int32_t tick, std::string& text);
std::string TicksToSmpteText(int32_t tick);

// Milliseconds of tick beyond the given whole hours, minutes and seconds.
int64_t MsWithinSecond(int32_t tick, int32_t hours, int32_t minutes, int32_t seconds);

// "hh:mm:ss:mmm" of the tick's exact SMPTE hours, minutes and seconds and the
// milliseconds within that second.
std::string TickToClockText(int32_t tick);

// The key button's caption for a key signature (-7..7); empty for others.
std::string KeySignatureText(int32_t keySig);

// The decimal text of a value as a wide-character string.
void IntToText(int32_t value, std::u16string& dest);

// The start of the last measure a position may take (measure 64,535 for the
// play position, 65,535 for From and Thru) as a tick.
int32_t PositionLimitTick(int32_t measure);

}  // namespace vx
