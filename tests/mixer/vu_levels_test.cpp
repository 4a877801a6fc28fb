// The meter's measuring: segments per level, the falling bar and peak, the
// clip lamp's 42 buffers and the peak decay by buffer size.
#include "mixer/vu_levels.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx {
namespace {

TEST(VUMeterLevels, PeaksLightTheirSegments) {
  // -1: no segment lit.
  const struct { int peak, level; } cases[] = {{32767, 25}, {16384, 19}, {1000, 0}, {100, -1}, {0, -1}};
  for (const auto& c : cases) {
    TVUMeterLevels m;
    m.CalcBufLevels(c.peak, 0);
    EXPECT_EQ(m.LevelDisplayIndx[0], c.level) << c.peak;
    EXPECT_LT(m.LevelDisplayIndx[1], 0);
  }
}

TEST(VUMeterLevels, ClipLampStaysLitForFortyTwoBuffers) {
  TVUMeterLevels m;
  m.CalcBufLevels(32767, 0);
  for (int i = 0; i < 40; ++i) {
    EXPECT_TRUE(m.HasClipped[0]) << i;
    m.CalcBufLevels(0, 0);
  }
  EXPECT_TRUE(m.HasClipped[0]);
  m.CalcBufLevels(0, 0);  // the 42nd buffer counted from the clip
  EXPECT_FALSE(m.HasClipped[0]);
  // Another full-scale buffer restarts the count.
  m.CalcBufLevels(32767, 0);
  for (int i = 0; i < 20; ++i) m.CalcBufLevels(0, 0);
  m.CalcBufLevels(32767, 0);
  for (int i = 0; i < 40; ++i) m.CalcBufLevels(0, 0);
  EXPECT_TRUE(m.HasClipped[0]);
}

TEST(VUMeterLevels, BarFallsByAQuarterAndPeakDecaysByBufferSize) {
  const struct { int bytes, every; } cases[] = {{4096, 6}, {16384, 3}, {65536, 1}};
  for (const auto& c : cases) {
    TVUMeterLevels m;
    std::vector<int16_t> loud(c.bytes / 2, 16384), quiet(c.bytes / 2, 0);
    m.ProcBuffer16Bit(loud.data(), c.bytes);
    m.ProcBuffer16Bit(loud.data(), c.bytes);  // the threshold of this size is in force now
    ASSERT_EQ(m.LevelDisplayIndx[0], 19);
    m.ProcBuffer16Bit(quiet.data(), c.bytes);
    EXPECT_EQ(m.LevelDisplayIndx[0], (-4 + 3 * 19) / 4) << c.bytes;
    EXPECT_EQ(m.PeakDisplayIndx[0], c.every == 1 ? 18 : 19) << c.bytes;
    int drops = 0, buffers = 1;
    while (drops == 0 && buffers < 20) {
      const int before = m.PeakDisplayIndx[0];
      m.ProcBuffer16Bit(quiet.data(), c.bytes);
      ++buffers;
      if (m.PeakDisplayIndx[0] < before) ++drops;
    }
    if (c.every > 1) EXPECT_EQ(buffers, c.every) << c.bytes;
  }
}

}  // namespace
}  // namespace vx
