#pragma once
// Whether a file was last written after a given date and time, compared as
// file dates are packed: two-second steps.
#include <cstdint>
#include <string>

namespace vx {

// A date and time (local) packed as file dates are: the date in the high
// half ((year - 1980) << 9 | month << 5 | day), the time in the low half
// (hour << 11 | minute << 5 | second / 2).
uint32_t EncodeFileDate(int year, int month, int day, int hour, int minute, int second);
// True when the file's last write, packed the same way, is later than the
// given date and time; false when the file cannot be opened.
bool FileIsNewerThan(const std::string& fileName, int year, int month, int day, int hour, int minute, int second);

}  // namespace vx
