/*
 * Converts between double and the 6-byte real through a 40-bit integer, with the sign in its top
 * bit and the fraction in the 39 below.
 */
#include "settings/real48.h"

#include <cmath>

namespace vx {

double Real48ToDouble(const TReal48& r) {
  if (r[0] == 0) return 0.0;
  uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | r[i];
  bool negative = (fraction >> 39) & 1;
  fraction &= (uint64_t{1} << 39) - 1;
  double mantissa = 1.0 + std::ldexp(static_cast<double>(fraction), -39);
  double value = std::ldexp(mantissa, static_cast<int>(r[0]) - 129);
  return negative ? -value : value;
}

TReal48 DoubleToReal48(double x) {
  TReal48 r{};
  if (std::isnan(x) || x == 0.0) return r;
  bool negative = std::signbit(x);
  double a = std::fabs(x);
  // Infinities skip the block below and keep these largest values.
  int exponent = 255;
  uint64_t fraction = (uint64_t{1} << 39) - 1;
  if (!std::isinf(a)) {
    int k;
    double m = std::frexp(a, &k);  // a = m * 2^k, 0.5 <= m < 1
    exponent = k + 128;            // a = (2m) * 2^(k-1)
    double scaled = std::ldexp(2.0 * m - 1.0, 39);  // exact: at most 52 significant bits
    fraction = static_cast<uint64_t>(std::nearbyint(scaled));  // halves to even in the default mode
    // A fraction rounded up to 2^39 means a mantissa of 2.0, stored as 1.0 with the next exponent,
    // so the range checks must follow.
    if (fraction == (uint64_t{1} << 39)) {
      fraction = 0;
      ++exponent;
    }
    if (exponent < 1) return r;
    if (exponent > 255) {
      exponent = 255;
      fraction = (uint64_t{1} << 39) - 1;
    }
  }
  // -2.5 is -1.25 * 2^1: exponent 130, fraction 2^37, so byte 5 becomes 0x20 | 0x80 = 0xA0.
  if (negative) fraction |= uint64_t{1} << 39;
  r[0] = static_cast<uint8_t>(exponent);
  for (int i = 1; i <= 5; ++i) {
    r[i] = static_cast<uint8_t>(fraction & 0xFF);
    fraction >>= 8;
  }
  return r;
}

}  // namespace vx
