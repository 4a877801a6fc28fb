#pragma once
// Track-range text ("1,2-4,5") and its flag-array form (index 0..255, 1 =
// chosen; only 1..255 are ever set by the parser), with the small text
// helpers the range dialogs use.
#include <array>
#include <cstdint>
#include <string>

namespace vx {

using TTrackFlags = std::array<uint8_t, 256>;

// Clears every flag, then sets those the text names; numbers outside 1..255,
// reversed ranges and items that are not numbers are ignored.
void ParseTrackRange(TTrackFlags& flags, const std::string& text);
// The flags as text; "1-255" when all are set, empty when none is 1. A text
// growing past 240 characters shows "Snapshot String is too long, will
// truncate" once.
void FormatTrackRange(const TTrackFlags& flags, std::string& text);

// Leading blanks, tabs and NULs and trailing blanks and tabs dropped; at most maxLength characters.
void TrimToLength(const std::string& text, int maxLength, std::string& result);
void StripLeadingSpaces(const std::string& text, std::string& result);
inline bool InRange(int64_t value, int64_t low, int64_t high) { return low <= value && value <= high; }

}  // namespace vx
