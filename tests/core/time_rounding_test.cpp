// The one real-to-integer conversion family: halves to even, truncation
// toward zero, and the answers for values no 64-bit integer holds.
#include "core/time_rounding.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

namespace vx {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

struct TRoundCase {
  long double x;
  int64_t round, trunc;
};

// Every case is checked for both functions.
const TRoundCase kCases[] = {
    {0.0L, 0, 0},
    {0.5L, 0, 0},
    {1.5L, 2, 1},
    {2.5L, 2, 2},
    {-0.5L, 0, 0},
    {-1.5L, -2, -1},
    {-2.5L, -2, -2},
    {2.4999L, 2, 2},
    {2.5001L, 3, 2},
    {2.7L, 3, 2},
    {-2.7L, -3, -2},
    {-0.9L, -1, 0},
    // Beyond a double's integers: extended precision keeps the half.
    {9007199254740993.5L, 9007199254740994, 9007199254740993},
    {9007199254740994.5L, 9007199254740994, 9007199254740994},
    {4611686018427387905.5L, 4611686018427387906, 4611686018427387905},
    // The ends of the range and beyond: pinned, never wrapped.
    {9223372036854775807.0L, kMax, kMax},
    {9223372036854775808.0L, kMax, kMax},
    {1e30L, kMax, kMax},
    {-9223372036854775807.0L, -kMax, -kMax},
    {-9223372036854775808.0L, kMin, kMin},
    {-1e30L, kMin, kMin},
    {std::numeric_limits<long double>::infinity(), kMax, kMax},
    {-std::numeric_limits<long double>::infinity(), kMin, kMin},
    {std::numeric_limits<long double>::quiet_NaN(), 0, 0},
};

TEST(TimeRounding, HalvesToEvenTruncatesTowardZeroAndPinsTheRange) {
  for (const auto& c : kCases) {
    EXPECT_EQ(RoundHalfEven(c.x), c.round) << static_cast<double>(c.x);
    EXPECT_EQ(TruncInt64(c.x), c.trunc) << static_cast<double>(c.x);
    // A double argument gives the same answer as its extended value.
    const double d = static_cast<double>(c.x);
    if (static_cast<long double>(d) == c.x) {
      EXPECT_EQ(RoundHalfEven(d), c.round) << d;
    }
  }
  const struct {
    int64_t v;
    int32_t pinned;
  } pins[] = {{0, 0},
              {-5, -5},
              {2147483647, 2147483647},
              {2147483648LL, 2147483647},
              {-2147483648LL, -2147483647 - 1},
              {-2147483649LL, -2147483647 - 1},
              {kMax, 2147483647},
              {kMin, -2147483647 - 1}};
  for (const auto& c : pins) EXPECT_EQ(PinToInt32(c.v), c.pinned) << c.v;
}

// A thread that left another rounding mode set (the audio processing code
// sets its own) still rounds to the nearest, halves to even.
TEST(TimeRounding, RoundingIgnoresTheThreadsRoundingMode) {
  const int saved = std::fegetround();
  for (int mode : {FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const auto& c : kCases) EXPECT_EQ(RoundHalfEven(c.x), c.round) << mode << " " << static_cast<double>(c.x);
  }
  std::fesetround(saved);
}

TEST(TimeRounding, ExceptionsStayMaskedAfterAConversion) {
  EXPECT_EQ(TruncInt64(1.0), 1);
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));
}

}  // namespace
}  // namespace vx
