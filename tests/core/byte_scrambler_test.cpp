/*
 * Scrambles buffers in place and checks that unscrambling with the same length restores them. Only
 * low values at positions picked by a repeating pattern may change, and nothing past the length
 * limit. The two lookup tables are also checked directly, as each other's inverse.
 */
#include "core/byte_scrambler.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vx {
namespace {

TEST(ByteScrambler, RoundTripRestoresEveryContent) {
  std::mt19937 rng(7);
  for (int run = 0; run < 20; ++run) {
    std::vector<uint8_t> buf(ScrambleLengthLimit + 100);
    for (auto& b : buf) b = uint8_t(rng());
    if (run == 0)
      for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i);  // every value at every pattern phase
    std::vector<uint8_t> before = buf;
    // Run 1 passes 0, which processes up to the limit; the other runs draw a length from 1 to the
    // limit.
    uint16_t len = uint16_t(run == 1 ? 0 : 1 + rng() % ScrambleLengthLimit);
    ScrambleBuffer(buf.data(), len);
    EXPECT_NE(buf, before);
    UnscrambleBuffer(buf.data(), len);
    EXPECT_EQ(buf, before);
  }
}

TEST(ByteScrambler, ChangesOnlySelectedLowBytesWithinTheLength) {
  std::vector<uint8_t> buf(ScrambleLengthLimit + 64);
  // 31 is odd, so 256 consecutive bytes hold each value once.
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i * 31);
  std::vector<uint8_t> before = buf;
  ScrambleBuffer(buf.data(), 0xFFFF);  // beyond the limit: cut to it
  size_t changed = 0;
  for (size_t i = 0; i < buf.size(); ++i) {
    bool selectable = i < ScrambleLengthLimit && before[i] <= ScrambleThreshold &&
                      ScramblePattern[i % ScramblePattern.size()];
    if (!selectable) EXPECT_EQ(buf[i], before[i]) << i;
    // Low bytes stay low and high bytes stay high, so the scrambled buffer still shows which bytes
    // to reverse.
    EXPECT_EQ(buf[i] <= ScrambleThreshold, before[i] <= ScrambleThreshold) << i;
    if (buf[i] != before[i]) ++changed;
  }
  EXPECT_GT(changed, ScrambleLengthLimit / 4);
}

TEST(ByteScrambler, ZeroAndOverlongLengthsBothProcessTheLimit) {
  std::vector<uint8_t> a(ScrambleLengthLimit + 10, 5), b = a;
  ScrambleBuffer(a.data(), 0);
  ScrambleBuffer(b.data(), uint16_t(ScrambleLengthLimit + 10));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.back(), 5);
  ScrambleBuffer(nullptr, 10);  // nothing happens
}

TEST(ByteScrambler, TablesAreInversePermutationsOfTheLowValues) {
  const auto& f = ScrambleForwardTable();
  const auto& r = ScrambleReverseTable();
  std::vector<bool> seen(256);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(r[f[b]], b);
    if (b > ScrambleThreshold) EXPECT_EQ(f[b], b);
    else EXPECT_LE(f[b], ScrambleThreshold);
    // No two inputs may share an output; otherwise one could not be restored.
    EXPECT_FALSE(seen[f[b]]);
    seen[f[b]] = true;
  }
}

}  // namespace
}  // namespace vx
