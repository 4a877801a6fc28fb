/*
 * Builds the clock's texts from numbers padded with zeros; the position and time texts are cut at
 * the length limit, the sample count is not.
 */
#include "views/performance/big_clock_text.h"

#include <algorithm>
#include <cstdio>

namespace vx {

namespace {

// Negative values print as 0, and width is only a minimum, so long numbers stay whole.
std::string Padded(int64_t v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(std::max<int64_t>(v, 0)));
  return buf;
}

std::string Limited(std::string s) {
  if (s.size() > kBigClockTextLimit) s.resize(kBigClockTextLimit);
  return s;
}

}  // namespace

std::string BigClockMBTText(int32_t measure, int32_t beat, int32_t tick, bool showTicks, bool fourTickDigits) {
  std::string s = std::to_string(measure) + ":" + Padded(beat, 2);
  if (showTicks) s += ":" + Padded(tick, fourTickDigits ? 4 : 3);
  return Limited(s);
}

std::string BigClockTimeText(int32_t hours, int32_t minutes, int32_t seconds, int32_t ms, bool showMs) {
  std::string s = Padded(hours, 2) + ":" + Padded(minutes, 2) + ":" + Padded(seconds, 2);
  if (showMs) s += ":" + Padded(std::clamp(ms, 0, 999), 3);
  return Limited(s);
}

std::string BigClockSamplesText(int64_t samples) {
  const std::string digits = Padded(samples, 6);
  std::string s;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: 1234567 gets one before the 2 and one
    // before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s;
}

}  // namespace vx
