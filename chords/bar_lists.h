#pragma once
// Selfpart development flags of many bars as a typed bar list ("1,3,10-15,22"):
// the list of the bars whose flag bit is set, and a list applied back to the
// bars' records. Lists name bars 1..255; bars above 255 are left alone.
#include <cstdint>
#include <string>

namespace vx {

constexpr int32_t kBarListLastBar = 255;
// The text a list is cut to before it is read.
constexpr size_t kBarListReadChars = 200;
// A shown list longer than this draws the "too long" warning.
constexpr size_t kBarListWarnChars = 240;

// The bars 1..min(lastBar, 255) whose KXSBooleans has the bit, as ascending
// runs joined by "," (a run of two or more bars as first-last).
std::string BarListOfBit(int bit, int32_t lastBar);

// Sets the bit in the bars the text names and clears it in the other bars
// 1..min(lastBar, 255). Items that are not a bar number or a range a-b of
// bars 1..255 with a <= b are ignored; only the first 200 characters count.
void ApplyBarListToBit(const std::string& text, int bit, int32_t lastBar);

}  // namespace vx
