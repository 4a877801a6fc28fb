/*
 * Checks the old time stretcher at two levels: one stretch unit, whose loop, correlation and
 * buffer sizes are read straight from its fields, and the full stretcher, whose quality number
 * decides which band splitter exists. Audio is stretched in place, and the count passed by
 * reference is in bytes and comes back as the output length. Latency is already set when
 * construction ends, so those checks feed no audio of their own.
 */
#include "audio/dsp/time_stretch_old.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/audio/signal_test_helpers.h"

namespace vx {
namespace {

TEST(TimeStretchOld, LoopSizesFollowRateAndLowerFrequency) {
  // The largest loop is rate / 40 whatever the lower frequency is, while the smallest is half a
  // period of that frequency: 22050 / 48 / 2 = 229.7, expected as 230. The last two columns follow
  // the largest loop: 1102 * 3 / 2 - 8 = 1645 and 1102 / 8 = 137.
  struct Case {
    int rate;
    double lower;
    int largest, smallest, maxN, modAmt;
  } cases[] = {{44100, 40.0, 1102, 551, 1645, 137}, {48000, 40.0, 1200, 600, 1792, 150},
               {44100, 480.0 / 13, 1102, 597, 1645, 137}, {22050, 48.0, 551, 230, 818, 68}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.lower);
    TTimeStretchOldOne s(1, c.rate, 1.5, c.lower, 1.0, 8);
    EXPECT_TRUE(s.Usable);
    EXPECT_EQ(s.LargestAllowedLoopSamps, c.largest);
    EXPECT_EQ(s.SmallestAllowedLoopSamps, c.smallest);
    EXPECT_EQ(s.MaxAutoCorrN, c.maxN);
    EXPECT_EQ(s.AutoCorrModAmt, c.modAmt);
    EXPECT_EQ(s.StretchBufSizeSamps, 4 * c.largest);
    EXPECT_EQ(s.PStretchBufReadPtr, c.largest);  // longer: read ahead of write
  }
  TTimeStretchOldOne shorter(1, 44100, 0.5, 40.0, 1.0, 8);
  EXPECT_EQ(shorter.StretchLonger, 0);
  // A shortening unit starts reading one largest loop before the end of its buffer: 4408 - 1102 =
  // 3306.
  EXPECT_EQ(shorter.PStretchBufReadPtr, 4 * 1102 - 1102);
  // No loop can be sized from a rate of 0, so the unit reports itself unusable and its stretch
  // call must leave the count of 64 * 4 = 256 bytes unchanged.
  TTimeStretchOldOne bad(1, 0, 1.5, 40.0, 1.0, 8);
  EXPECT_FALSE(bad.Usable);
  std::vector<float> buf(64, 0.5f);
  int32_t n = 256;
  bad.StretchOneMono(buf.data(), n);
  EXPECT_EQ(n, 256);
}

TEST(TimeStretchOld, QualityIsClampedAndSelectsBands) {
  struct Case {
    int quality, want;
    bool bands, eight;
  } cases[] = {{0, 1, false, false}, {1, 1, false, false}, {2, 2, true, false}, {4, 4, false, true},
               {6, 6, true, false},  {8, 8, false, true},  {9, 8, false, true}};
  for (const auto& c : cases) {
    TTimeStretchOld s(c.quality, 44100, 1.5);
    EXPECT_EQ(s.StretchQuality, c.want) << c.quality;
    EXPECT_EQ(s.BandSplitterLt != nullptr, c.bands) << c.quality;
    EXPECT_EQ(s.EightBandSplitterLt != nullptr, c.eight) << c.quality;
  }
  TTimeStretchOld q8(8, 44100, 1.5);
  EXPECT_EQ(q8.TimeStretchOldOneLo->LoopMethod, 2);
  EXPECT_EQ(q8.TimeStretchOldOneHi2->LoopMethod, 1);
  EXPECT_NEAR(q8.TimeStretchOldOneHi2->LowerFreq, 48.0, 1e-9);
  TTimeStretchOld q6(6, 44100, 1.5);
  EXPECT_EQ(q6.BandSplitterLt->NumBands, 3);
  EXPECT_EQ(q6.TimeStretchOldOneHiMid, nullptr);
}

// Output length follows the ratio; the pitch stays; a stereo block comes
// back with identical channels.
TEST(TimeStretchOld, StretchesLengthNotPitch) {
  for (int quality : {1, 3, 5, 8}) {
    for (double ratio : {2.0, 0.5, 1.25}) {
      SCOPED_TRACE(testing::Message() << "q" << quality << " ratio " << ratio);
      TTimeStretchOld s(quality, 44100, ratio);
      const auto tone = test::SineWave(44100 * 2, 440.0, 44100, 0.5);
      // The right channel is quieter than the left, so identical outputs can't simply come from
      // identical inputs.
      const auto right = test::SineWave(44100 * 2, 440.0, 44100, 0.2);
      std::vector<float> out, lt(4096), rt(4096);
      bool same = true;
      for (size_t pos = 0; pos + 1024 <= tone.size(); pos += 1024) {
        std::copy(tone.begin() + long(pos), tone.begin() + long(pos + 1024), lt.begin());
        std::copy(right.begin() + long(pos), right.begin() + long(pos + 1024), rt.begin());
        int32_t n = 4096;
        s.StretchStereo(lt.data(), rt.data(), n);
        if (pos == 0) {
          EXPECT_NEAR(n / 4, 1024 * ratio, 1.0);
        }
        same = same && std::equal(lt.begin(), lt.begin() + n / 4, rt.begin());
        out.insert(out.end(), lt.begin(), lt.begin() + n / 4);
      }
      EXPECT_TRUE(same);
      // Only whole blocks were fed: 88200 / 1024 gives 86, so 88064 samples go in and 110080 come
      // out at ratio 1.25.
      EXPECT_NEAR(double(out.size()), tone.size() / 1024 * 1024 * ratio, 1.0);
      const size_t from = out.size() / 4;
      const auto rep = test::AnalyseTone(out, from, 16384, 44100);
      EXPECT_NEAR(rep.hz, 440.0, 5.0);
    }
  }
}

// The latency measurement ends after a bounded amount of input even when no
// output sample ever reaches 1.0 (here almost no output is produced at all).
TEST(TimeStretchOld, LatencyMeasurementIsBounded) {
  TTimeStretchOld tiny(1, 44100, 0.0001);
  EXPECT_GE(tiny.LatencySamps, 0);
  EXPECT_LT(tiny.LatencySamps, 100);
  TTimeStretchOld normal(1, 44100, 1.5);
  EXPECT_GT(normal.LatencySamps, 0);
  EXPECT_LT(normal.LatencySamps, 4 * 1102 * 2);
}

}  // namespace
}  // namespace vx
