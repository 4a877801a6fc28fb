#pragma once
// The 6-byte real of the configuration file: byte 0 is the exponent biased by
// 129 (0 means the value 0), bytes 1-5 a 39-bit fraction, least significant
// byte first, with an implicit leading 1; the top bit of byte 5 is the sign.
#include <array>
#include <cstdint>

namespace vx {

using TReal48 = std::array<uint8_t, 6>;

double Real48ToDouble(const TReal48& r);
// Rounds to the nearest 39-bit fraction (halves to even). Values too small
// for the format give 0; too large ones and infinities the largest value of
// their sign; not-a-number gives 0.
TReal48 DoubleToReal48(double x);

}  // namespace vx
