#include "settings/real48.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vx {
namespace {

TEST(Real48, KnownBytesBothWays) {
  struct {
    double value;
    TReal48 bytes;
  } cases[] = {
      {0.25, {0x7F, 0, 0, 0, 0, 0}},    {0.0, {0, 0, 0, 0, 0, 0}},       {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}}, {2.0, {0x82, 0, 0, 0, 0, 0}},    {3.0, {0x82, 0, 0, 0, 0, 0x40}},
      {-0.75, {0x80, 0, 0, 0, 0, 0xC0}}, {1.0 + std::ldexp(1.0, -39), {0x81, 1, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DoubleToReal48(c.value), c.bytes) << c.value;
    EXPECT_EQ(Real48ToDouble(c.bytes), c.value) << c.value;
  }
}

TEST(Real48, RoundTripKeepsThirtyNineBitsOfFraction) {
  for (double x : {0.1, 2.01, 123.456, -98765.4321, 1e-30, 1e30, 1.0 / 3.0}) {
    double back = Real48ToDouble(DoubleToReal48(x));
    EXPECT_LE(std::fabs(back - x), std::fabs(x) * std::ldexp(1.0, -39)) << x;
  }
  // 2.01 stays above 2.0, so a range check up to 2.0 still refuses it.
  EXPECT_GT(Real48ToDouble(DoubleToReal48(2.01)), 2.0);
}

TEST(Real48, RoundsHalvesToEvenAndCarriesIntoTheExponent) {
  // One and a half units of the last place round up to two; a half unit rounds down to zero.
  EXPECT_EQ(DoubleToReal48(1.0 + std::ldexp(1.0, -40))[1], 0);
  EXPECT_EQ(DoubleToReal48(1.0 + std::ldexp(3.0, -40))[1], 2);
  // A fraction that rounds past all ones moves to the next power of two.
  TReal48 r = DoubleToReal48(2.0 - std::ldexp(1.0, -45));
  EXPECT_EQ(r, (TReal48{0x82, 0, 0, 0, 0, 0}));
}

TEST(Real48, OutOfRangeValuesSaturateOrVanish) {
  EXPECT_EQ(DoubleToReal48(1e-45), (TReal48{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(DoubleToReal48(std::numeric_limits<double>::quiet_NaN()), (TReal48{0, 0, 0, 0, 0, 0}));
  TReal48 big = DoubleToReal48(1e300);
  EXPECT_EQ(big[0], 255);
  EXPECT_EQ(big[5], 0x7F);
  EXPECT_EQ(DoubleToReal48(-std::numeric_limits<double>::infinity())[5], 0xFF);
  EXPECT_GT(Real48ToDouble(big), 1e38);
}

}  // namespace
}  // namespace vx
