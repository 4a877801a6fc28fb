/*
 * Checks an interpolating resampler on mono float blocks and on left and right pairs. The caller
 * carries two things from call to call: the previous block's last sample, which goes in front of
 * the new samples, and the fractional read position, which the call updates. The interpolator
 * object keeps the points it is working between. Ramps and constants give known answers; the other
 * tests compare cut streams with whole ones and stereo with mono, then try a long block and steps
 * that are not positive.
 */
#include "audio/dsp/hermite_interp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/audio/dsp/dsp_test_signals.h"

namespace vx {
namespace {

// Feeds `block` (new samples) with the previous block's last sample in front.
std::vector<float> Interpolate(THermite4Interp& h, float& last, const std::vector<float>& block, double step, double& frac) {
  std::vector<float> in(block.size() + 1);
  in[0] = last;
  std::copy(block.begin(), block.end(), in.begin() + 1);
  // The start fraction decides whether one more output fits, hence the spare room: 77 samples at
  // step 0.61 make 126 or 127 outputs, and this reserves 128.
  std::vector<float> out(size_t(double(block.size()) / step) + 2);
  // Counts the new samples without the one in front; the call replaces it with the number of bytes
  // written.
  int32_t bytes = test::Bytes(block.size());
  h.ResampleMonoFloatBuf(in.data(), out.data(), step, frac, bytes);
  out.resize(size_t(bytes / 4));
  // An empty block has no last sample to take, so the older one stays in front of the next block.
  if (!block.empty()) last = block.back();
  return out;
}

TEST(Hermite4Interp, HalfStepDoublesTheBlockStartingBetweenThePreviousPoints) {
  THermite4Interp h;
  float last = 0;
  double frac = 0;
  Interpolate(h, last, {1, 2, 3, 4}, 1.0 / 3.0, frac);
  EXPECT_NEAR(frac, 0.0, 1e-12);
  const double x0 = h.x_0, x1 = h.x_1;
  // Sums of 1/3 need not land exactly on a whole number. The exact comparison of out[0] needs
  // position zero, so the remainder is cleared.
  frac = 0;
  const auto out = Interpolate(h, last, {5, 6, 7, 8}, 0.5, frac);
  ASSERT_EQ(out.size(), 8u);
  // Position 0 lies on the carried sample 4; two samples late gives 2, which is what x_0 holds.
  // Half a step on, out[1] comes to 2.5, before x_1.
  EXPECT_EQ(out[0], float(x0));
  EXPECT_GT(out[1], x0);
  EXPECT_LT(out[1], x1);
  EXPECT_NEAR(frac, 0.0, 1e-12);
  // A linear ramp is reproduced exactly, two samples late.
  for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], 2.0 + 0.5 * double(i), 1e-6) << i;
}

TEST(Hermite4Interp, ConstantStaysConstantAtAnyStep) {
  for (double step : {0.1, 0.37, 0.5, 0.6667, 0.999, 1.0, 1.7}) {
    THermite4Interp h;
    float last = 0;
    double frac = 0;
    const std::vector<float> c(500, 0.3f);
    Interpolate(h, last, c, step, frac);  // fills the points
    const auto out = Interpolate(h, last, c, step, frac);
    // Without this, an empty result would pass the loop below unchecked.
    ASSERT_FALSE(out.empty());
    for (float s : out) ASSERT_NEAR(s, 0.3f, 1e-7) << step;
  }
}

TEST(Hermite4Interp, BlockCutsDoNotChangeTheStream) {
  const auto sig = test::Noise(3000, 0.5);
  const double step = 0.61;
  THermite4Interp one, many;
  float l1 = 0, l2 = 0;
  double f1 = 0.25, f2 = 0.25;
  const auto whole = Interpolate(one, l1, sig, step, f1);
  std::vector<float> cut;
  // 3000 samples make 38 blocks of 77 and a last one of 74; l2 and f2 carry the stream across the
  // cuts.
  for (size_t pos = 0; pos < sig.size(); pos += 77) {
    const std::vector<float> block(sig.begin() + long(pos), sig.begin() + long(std::min(pos + 77, sig.size())));
    const auto o = Interpolate(many, l2, block, step, f2);
    cut.insert(cut.end(), o.begin(), o.end());
  }
  ASSERT_EQ(cut.size(), whole.size());
  // One run hands its read position over 38 times and the other never does, so values may differ
  // by rounding, while the lengths may not differ at all.
  for (size_t i = 0; i < cut.size(); ++i) ASSERT_NEAR(cut[i], whole[i], 1e-6) << i;
}

// The stereo pass reads both channels at one position and gives, bit for
// bit, what a mono pass gives on each, block after block, at steps up and down.
TEST(Hermite4Interp, StereoPassEqualsTwoMonoPasses) {
  const auto left = test::Noise(4000, 0.5);
  std::vector<float> right(left.size());
  for (size_t i = 0; i < right.size(); ++i) right[i] = float(0.3 * std::sin(0.07 * double(i)));
  for (double step : {0.61, 0.91875, 1.0884, 2.5}) {
    SCOPED_TRACE(step);
    THermite4Interp monoL, monoR, stL, stR;
    float lastL = 0, lastR = 0, lastSL = 0, lastSR = 0;
    double fracL = 0.25, fracR = 0.25, frac = 0.25;
    // Sizes run 5, 36, 253, 570 and so on, staying within 1 to 601. The step expression moves pos
    // by the old size before it works out the new one.
    for (size_t pos = 0, block = 5; pos < left.size(); pos += block, block = block * 7 % 601 + 1) {
      const size_t end = std::min(pos + block, left.size());
      const std::vector<float> bl(left.begin() + long(pos), left.begin() + long(end)),
          br(right.begin() + long(pos), right.begin() + long(end));
      const auto wantL = Interpolate(monoL, lastL, bl, step, fracL);
      const auto wantR = Interpolate(monoR, lastR, br, step, fracR);
      std::vector<float> inL(bl.size() + 1), inR(br.size() + 1);
      inL[0] = lastSL, inR[0] = lastSR;
      std::copy(bl.begin(), bl.end(), inL.begin() + 1);
      std::copy(br.begin(), br.end(), inR.begin() + 1);
      std::vector<float> outL(size_t(double(bl.size()) / step) + 2), outR(outL.size());
      // One byte count and one fraction serve both channels, so the two outputs are equally long;
      // the points stay separate in stL and stR.
      int32_t bytes = test::Bytes(bl.size());
      THermite4Interp::ResampleStereoFloatBufs(stL, stR, inL.data(), inR.data(), outL.data(), outR.data(), step, frac,
                                               bytes);
      outL.resize(size_t(bytes / 4));
      outR.resize(size_t(bytes / 4));
      lastSL = bl.back(), lastSR = br.back();
      ASSERT_EQ(outL, wantL) << pos;
      ASSERT_EQ(outR, wantR) << pos;
      ASSERT_EQ(frac, fracL);
    }
  }
}

// The read position keeps its full range: a block of 40,000 samples (past the
// 32,768 a 16-bit position could hold) is read to its end.
TEST(Hermite4Interp, LongBlockPastSixteenBitPositions) {
  std::vector<float> ramp(40000);
  // With the leading 0, in[k] is exactly k / 65536, which a float holds without rounding.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(double(i + 1) / 65536.0);
  THermite4Interp h;
  float last = 0;
  double frac = 0;
  const auto out = Interpolate(h, last, ramp, 0.5, frac);
  ASSERT_EQ(out.size(), 80000u);
  // The last output, number 79999, is read at 39999.5, whose whole part is 39999.
  EXPECT_EQ(h.TmpTrunc, 39999);
  // Starts at 4 because the two-sample delay puts earlier outputs before the ramp begins, where
  // this formula would go negative.
  for (size_t i = 4; i < out.size(); i += 997) EXPECT_NEAR(out[i], (0.5 * double(i) - 2.0) / 65536.0, 1e-7) << i;
  EXPECT_NEAR(out.back(), (0.5 * 79999.0 - 2.0) / 65536.0, 1e-7);
}

TEST(Hermite4Interp, NonPositiveStepWritesNothing) {
  THermite4Interp h;
  // Five inputs are one previous sample and the four new ones that 16 bytes announce. The 9.0
  // marks output that was not written.
  std::vector<float> in(5, 1.0f), out(4, 9.0f);
  for (double step : {0.0, -0.5}) {
    double frac = 0;
    int32_t bytes = 16;
    h.ResampleMonoFloatBuf(in.data(), out.data(), step, frac, bytes);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(out[0], 9.0f);
  }
}

}  // namespace
}  // namespace vx
