#pragma once
// The program's one way of turning reals into integers: to the nearest integer
// with halves to the even neighbour, or truncated toward zero. Arguments are
// taken in extended precision (long double; a double converts exactly), so the
// time conversions keep their intermediate precision. A not-a-number gives 0;
// values beyond the 64-bit range are pinned to its nearest end, never left to
// an undefined conversion. The rounding does not depend on the thread's
// floating-point rounding mode. Floating-point exceptions stay masked (the
// default here), so a division by zero yields an infinity.
#include <cmath>
#include <cstdint>
#include <limits>

namespace vx {

// 2^63: the first value above the 64-bit range; -2^63 is its lowest value.
inline constexpr long double kTwoTo63 = 9223372036854775808.0L;

inline int64_t PinToInt64(long double x) {
  if (std::isnan(x)) return 0;
  if (x >= kTwoTo63) return std::numeric_limits<int64_t>::max();
  if (x <= -kTwoTo63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

// Toward zero.
inline int64_t TruncInt64(long double x) { return PinToInt64(x); }

// Nearest integer, halves to the even neighbour.
inline int64_t RoundHalfEven(long double x) {
  if (std::isnan(x) || x >= kTwoTo63 || x <= -kTwoTo63) return PinToInt64(x);
  const long double f = std::floor(x);
  int64_t i = static_cast<int64_t>(f);
  const long double diff = x - f;
  if ((diff > 0.5L || (diff == 0.5L && (i & 1) != 0)) && i != std::numeric_limits<int64_t>::max()) ++i;
  return i;
}

// The 32-bit tick and millisecond fields hold at most these.
inline int32_t PinToInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace vx
