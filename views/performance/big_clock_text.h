#pragma once
// The big clock's texts, at most 12 characters: measures:beats:ticks,
// hours:minutes:seconds:milliseconds and sample frames grouped by threes.
#include <cstdint>
#include <string>

namespace vx {

constexpr size_t kBigClockTextLimit = 12;
// Positions past these are set back while the clock is stopped.
constexpr uint16_t kBigClockLastMeasure = 64535;
constexpr int32_t kBigClockLastTick = 16777215;

// "12:03:240"; without ticks "12:03"; four tick digits at 1920 PPQ and more.
std::string BigClockMBTText(int32_t measure, int32_t beat, int32_t tick, bool showTicks, bool fourTickDigits);
// "00:01:02:345"; without milliseconds "00:01:02".
std::string BigClockTimeText(int32_t hours, int32_t minutes, int32_t seconds, int32_t ms, bool showMs);
// At least six digits, a comma before each group of three: "044,100", "1,234,567"
// (whole, however long: cutting it would show a wrong number).
std::string BigClockSamplesText(int64_t samples);

}  // namespace vx
