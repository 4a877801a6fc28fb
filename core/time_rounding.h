#pragma once
// Rounding used by the time conversions: intermediate values are computed in
// extended precision (long double) and rounded to the nearest integer with
// halves to even, or truncated toward zero. Values that are not finite or lie
// outside the 64-bit range are pinned instead of invoking undefined conversion.
#include <cmath>
#include <cstdint>
#include <limits>

namespace vx::time_rounding {

inline int64_t PinToInt64(long double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.2233720368547758e18L) return std::numeric_limits<int64_t>::max();
  if (x <= -9.2233720368547758e18L) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

// Nearest integer, halves to even (the default rounding mode).
inline int64_t RoundEven(long double x) {
  if (std::isnan(x)) return 0;
  if (std::fabs(x) >= 9.2233720368547758e18L) return PinToInt64(x);
  return std::llrint(x);
}

// Toward zero.
inline int64_t TruncZero(long double x) { return PinToInt64(std::trunc(x)); }

// The 32-bit tick and millisecond fields hold at most these.
inline int32_t PinToInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace vx::time_rounding
