/*
 * Checks a stage that doubles or halves the sample rate of float blocks in place, along with the
 * buffer routines and half-band filters it can be built from. Quality, order and direction choose
 * the filters, and the byte count passed by reference returns the new length. Filter state and an
 * odd sample waiting for its partner stay in the stage between blocks. A tiny offset against
 * underflow is different: its pattern is shared by all stages, so tests that compare bit for bit
 * save it and put it back before each run. The remaining tests allow small tolerances.
 */
#include "audio/dsp/resample_2x.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/dsp/sample_conversion.h"
#include "tests/audio/dsp/dsp_test_signals.h"

namespace vx {
namespace {

using test::Bytes;

// Runs the signal through the stage in blocks of the given size; returns the
// concatenated output.
std::vector<float> RunBlocks(TReSampleMono2X& stage, const std::vector<float>& in, size_t block) {
  // Twice the block, because going up the stage writes two samples for each one it reads from the
  // same buffer.
  std::vector<float> out, buf(block * 2);
  for (size_t pos = 0; pos < in.size(); pos += block) {
    const size_t n = std::min(block, in.size() - pos);
    std::copy(in.begin() + long(pos), in.begin() + long(pos + n), buf.begin());
    int32_t bytes = Bytes(n);
    stage.ProcessMonoBuffer(buf.data(), bytes);
    // The returned byte count sets how much to keep; going down, the samples behind it are left
    // over from the input.
    out.insert(out.end(), buf.begin(), buf.begin() + bytes / 4);
  }
  return out;
}

TEST(ZeroStuffAndDecimate, BufferRoutines) {
  std::vector<float> buf{1, 2, 3, 0, 0, 0};
  int32_t bytes = 12;
  // Source and destination are the same array. Writing from the front would put sample 1 over
  // sample 2 before that had been read.
  ZeroStuffMonoFloatBuf(buf.data(), buf.data(), bytes);
  EXPECT_EQ(bytes, 24);
  EXPECT_EQ(buf, (std::vector<float>{0, 1, 0, 2, 0, 3}));

  // Half-sample all-pass without averaging fills only the even slots.
  double apIn = 0, apOut = 0, avg = 0;
  // Each even slot becomes the previous input plus a third of the difference between the new input
  // and the previous output. The third slot is thus 3 + (3 - 1) / 3, about 3.667, and apIn ends as
  // the last input, 3.
  std::vector<float> z{0, 3, 0, 3, 0, 3};
  bytes = 24;
  FracDelayInterpolateMonoFloatBuf(z.data(), apIn, apOut, avg, false, bytes);
  EXPECT_EQ(bytes, 24);
  EXPECT_FLOAT_EQ(z[0], 1.0f);  // 0 + (3 - 0) / 3
  EXPECT_EQ(z[1], 3.0f);
  EXPECT_FLOAT_EQ(z[2], float(3 + (3 - 1.0) / 3));
  EXPECT_EQ(apIn, 3.0);

  // Decimation with an odd count holds the odd sample for the next block.
  double held = 0;
  int32_t phase = 0;
  std::vector<float> d{1, 3, 5, 7, 9};
  bytes = 20;
  // With averaging, 1 and 3 give 2, 5 and 7 give 6, and 9 is held with phase set to 1.
  Decimate2XMonoFloatBuf(d.data(), d.data(), held, phase, true, bytes);
  EXPECT_EQ(bytes, 8);
  EXPECT_EQ(d[0], 2.0f);
  EXPECT_EQ(d[1], 6.0f);
  EXPECT_EQ(phase, 1);
  std::vector<float> e{11, 13};
  bytes = 8;
  // Without averaging the second sample of a pair is kept: the held 9 and the new 11 give 11,
  // where averaging would give 10. Now 13 waits, so phase is 1 again.
  Decimate2XMonoFloatBuf(e.data(), e.data(), held, phase, false, bytes);
  EXPECT_EQ(bytes, 4);
  EXPECT_EQ(e[0], 11.0f);  // completes the pair 9, 11
  EXPECT_EQ(phase, 1);
}

TEST(ReSampleMono2X, QualityIsClampedAndPicksTheFilters) {
  // Inputs, the quality expected after clamping to 1 to 4, and which filter members should exist.
  // The first row shows 0 raised to 1, the second 7 lowered to 4; the last has direction 0 and
  // builds none of these filters.
  struct Case {
    int32_t quality, order, direction;
    int32_t wantQuality;
    bool halfBand12, halfBand2, downSample, notch, lowpass1;
  } cases[] = {
      {0, 0, 1, 1, false, false, false, true, true},   {7, 0, 1, 4, true, false, false, false, false},
      {2, 0, 1, 2, false, false, false, true, true},   {4, 1, 1, 4, false, true, false, false, false},
      {3, 2, 1, 3, false, false, false, false, true},  {4, 0, -1, 4, false, false, true, false, false},
      {1, 0, -1, 1, false, false, true, false, false}, {1, 1, -1, 1, false, false, true, false, false},
      {2, 1, -1, 2, false, false, false, false, true}, {4, 3, -1, 4, false, true, false, false, false},
      {4, 0, 0, 4, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    TReSampleMono2X s(c.quality, c.order, c.direction, 1.0);
    SCOPED_TRACE(testing::Message() << "q" << c.quality << " order " << c.order << " dir " << c.direction);
    EXPECT_EQ(s.SRCQuality, c.wantQuality);
    // An empty pointer converts to false, so these lines check which filters were created, not how
    // they are set up.
    EXPECT_EQ(bool(s.HalfBand12thOrderFilt), c.halfBand12);
    EXPECT_EQ(bool(s.HalfBand2ndOrderFilt), c.halfBand2);
    EXPECT_EQ(bool(s.DownSampleFilter), c.downSample);
    EXPECT_EQ(bool(s.RBJNotchFilt), c.notch);
    EXPECT_EQ(bool(s.RBJLopassFilt1), c.lowpass1);
  }
  // Cutoffs halve with each step of depth and follow the filter scale.
  TReSampleMono2X deep(2, 2, 1, 0.5);
  // 12000 halved twice for order 2 gives 3000, and the filter scale of 0.5 brings it to 1500.
  EXPECT_DOUBLE_EQ(deep.RBJLopassFilt1->Fc, 1500.0);
  EXPECT_DOUBLE_EQ(deep.RBJLopassFilt1->Q, 0.737);
  TReSampleMono2X q1(1, 0, 1, 1.0);
  // Quality 1 staggers its cutoffs: filter 4 comes to 8484 Hz and filter 3 to about 7267 Hz, while
  // the notch stays at 12000.
  EXPECT_DOUBLE_EQ(q1.RBJLopassFilt4->Fc, 12000.0 * 0.707);
  EXPECT_DOUBLE_EQ(q1.RBJLopassFilt3->Fc, 12000.0 * 0.988 * 0.867 * 0.707);
  EXPECT_DOUBLE_EQ(q1.RBJNotchFilt->Fc, 12000.0);
}

TEST(ReSampleMono2X, DirectionZeroLeavesTheBlockAlone) {
  TReSampleMono2X s(4, 0, 0, 1.0);
  auto buf = test::Noise(100, 0.5);
  const auto before = buf;
  int32_t bytes = Bytes(buf.size());
  s.ProcessMonoBuffer(buf.data(), bytes);
  EXPECT_EQ(bytes, 400);
  // An exact match also shows that the tiny offset is not added when the direction is 0.
  EXPECT_EQ(buf, before);
}

TEST(ReSampleMono2X, LengthsDoubleAndHalveWithTheOddSampleCarried) {
  TReSampleMono2X up(4, 0, 1, 1.0);
  std::vector<float> buf(64);
  int32_t bytes = Bytes(32);
  up.ProcessMonoBuffer(buf.data(), bytes);
  EXPECT_EQ(bytes, Bytes(64));

  for (int32_t quality : {1, 2, 4}) {
    for (int32_t order : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "q" << quality << " order " << order);
      const auto sig = test::Noise(64, 0.5);
      TReSampleMono2X whole(quality, order, -1, 1.0), split(quality, order, -1, 1.0);
      auto all = RunBlocks(whole, sig, 64);
      ASSERT_EQ(all.size(), 32u);
      // An odd cut splits a pair: 33 samples make 16 outputs with one left, and that one plus the
      // next 31 make 16 more.
      std::vector<float> first(sig.begin(), sig.begin() + 33), second(sig.begin() + 33, sig.end());
      int32_t b1 = Bytes(33), b2 = Bytes(31);
      split.ProcessMonoBuffer(first.data(), b1);
      EXPECT_EQ(b1, Bytes(16));  // the 33rd sample waits for its partner
      split.ProcessMonoBuffer(second.data(), b2);
      EXPECT_EQ(b2, Bytes(16));  // begins with the pair the carried sample completes
      for (size_t i = 0; i < 16; ++i) {
        // Runs made one after the other meet the tiny offset at different points of its pattern,
        // hence a tolerance. Floats near 0.3 lie about 3e-8 apart, so 1e-11 still demands equal
        // values except for very small outputs.
        EXPECT_NEAR(first[i], all[i], 1e-11);
        EXPECT_NEAR(second[i], all[16 + i], 1e-11);
      }
    }
  }
}

TEST(ReSampleMono2X, ConstantInputSettlesAtUnity) {
  // A spread of qualities and orders in both directions, so that the different filter kinds are
  // each tried for their gain at zero frequency.
  struct Case {
    int32_t quality, order, direction;
  } cases[] = {{4, 0, 1}, {4, 0, -1}, {1, 0, 1}, {3, 0, 1}, {1, 0, -1}, {4, 1, 1}, {2, 1, 1}, {4, 1, -1}, {2, 2, -1}};
  for (const auto& c : cases) {
    TReSampleMono2X s(c.quality, c.order, c.direction, 1.0);
    const auto out = RunBlocks(s, std::vector<float>(8192, 1.0f), 512);
    SCOPED_TRACE(testing::Message() << "q" << c.quality << " order " << c.order << " dir " << c.direction);
    ASSERT_EQ(out.size(), c.direction > 0 ? 16384u : 4096u);
    // Looks at the last 200 outputs, when the filters have settled from the jump at the start. A
    // zero put before each sample would by itself halve the level, so 1.0 going up shows that this
    // is made good.
    for (size_t i = out.size() - 200; i < out.size(); ++i) ASSERT_NEAR(out[i], 1.0, 1e-5) << i;
  }
}

TEST(ReSampleMono2X, BlockSizeDoesNotChangeTheOutput) {
  const auto sig = test::Noise(8192, 0.5, 9);
  for (int32_t quality = 1; quality <= 4; ++quality)
    for (int32_t order = 0; order <= 2; ++order)
      for (int32_t direction : {1, -1}) {
        // Separate stages, since filter state from the first run would change the second. The run
        // in blocks of 64 crosses 127 block borders, the other just one.
        TReSampleMono2X small(quality, order, direction, 1.0), large(quality, order, direction, 1.0);
        const auto a = RunBlocks(small, sig, 64), b = RunBlocks(large, sig, 4096);
        SCOPED_TRACE(testing::Message() << "q" << quality << " order " << order << " dir " << direction);
        ASSERT_EQ(a.size(), b.size());
        double diff = 0;
        for (size_t i = 0; i < a.size(); ++i) diff = std::max(diff, std::fabs(double(a[i]) - double(b[i])));
        EXPECT_LT(diff, 1e-11);
      }
}

// The up stage keeps a tone's level and removes its image above the old
// Nyquist frequency.
TEST(ReSampleMono2X, UpStageRemovesTheImage) {
  TReSampleMono2X up(4, 0, 1, 1.0);
  const auto tone = test::Sine(8192, 0.5, 5000, 48000);
  const auto out = RunBlocks(up, tone, 1024);  // now at 96 kHz
  // Correlate with the image at 48000 - 5000 Hz.
  double image = 0;
  // Skips the first 4096 outputs while the filter settles. An in-phase sine of amplitude A
  // averages A / 2 here, so the bound of 1e-3 stands for an amplitude of 0.002, against 0.5 for
  // the tone.
  for (size_t i = 4096; i < out.size(); ++i) {
    const double t = double(i) / 96000.0;
    image += out[i] * std::sin(2 * std::numbers::pi * 43000 * t);
  }
  EXPECT_LT(std::fabs(image) / double(out.size() - 4096), 1e-3);
  // Guards against a stage that removes the image by turning everything down: the 0.5 tone has to
  // keep its peak.
  EXPECT_GT(*std::max_element(out.begin() + 4096, out.end()), 0.49f);
}

TEST(ReSampleMono2X, StateOnlyResetMatchesAFreshStage) {
  const auto sig = test::Noise(2048, 0.5, 5);
  for (int32_t quality : {1, 3, 4}) {
    TReSampleMono2X used(quality, 0, 1, 1.0), fresh(quality, 0, 1, 1.0);
    // Fills the filters with unrelated noise first; otherwise the reset would have nothing to
    // clear.
    RunBlocks(used, test::Noise(1000, 0.8, 6), 256);
    // If the zeros were applied, quality would clamp to 1 and direction 0 would leave the length
    // at 2048, so the quality and size checks below would notice.
    used.Reset(0, 0, 0, 0.0, true);  // state only: the other arguments are ignored
    EXPECT_EQ(used.SRCQuality, quality);
    const auto a = RunBlocks(used, sig, 512), b = RunBlocks(fresh, sig, 512);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-9) << i;
  }
}
}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Two different signals, with odd block sizes so that pairs are cut.
std::vector<float> StereoTestSignal(int channel, size_t n) {
  // Channel 0 has a slow sine of phase step 0.031 and channel 1 one of 0.062. The faster part
  // differs in sign and level, so swapped or mixed channels show up in the comparison.
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = float(0.4 * std::sin(0.031 * double(i) * (channel + 1)) + (channel ? 0.2 : -0.1) * std::sin(0.9 * double(i)));
  return v;
}

// The stereo pass of every kind of stage gives, bit for bit, what the mono
// pass gives on each channel started from the same anti-underflow point, and
// leaves that pattern where one channel's pass leaves it.
TEST(ReSampleMono2X, StereoPassEqualsTwoMonoPasses) {
  for (int quality = 1; quality <= 4; ++quality)
    for (int order = 0; order <= 2; ++order)
      for (int direction : {1, -1}) {
        SCOPED_TRACE(testing::Message() << "quality " << quality << " order " << order << " direction " << direction);
        TReSampleMono2X monoL(quality, order, direction, 0.9), monoR(quality, order, direction, 0.9);
        TReSampleMono2X stL(quality, order, direction, 0.9), stR(quality, order, direction, 0.9);
        const auto inL = StereoTestSignal(0, 3001), inR = StereoTestSignal(1, 3001);
        std::vector<float> outMonoL, outMonoR, outL, outR;
        // Sizes go 1, 4, 13, 40, 121, 364, 59 and on, up to 517. Odd ones leave a sample waiting
        // when going down, so the carry is tested in stereo too.
        for (size_t pos = 0, block = 1; pos < inL.size(); pos += block, block = block * 3 % 517 + 1) {
          const size_t n = std::min(block, inL.size() - pos);
          std::vector<float> a(inL.begin() + long(pos), inL.begin() + long(pos + n)),
              b(inR.begin() + long(pos), inR.begin() + long(pos + n));
          // Makes room for doubling in place; the call still reads just the n samples that its
          // byte count gives.
          a.resize(2 * n + 2);
          b.resize(2 * n + 2);
          std::vector<float> c = a, d = b;
          // The offset and its pattern are shared, and a pass moves them on. The starting point is
          // saved so that the three runs of this block can begin alike.
          const double dc = TINY_DC_DBL;
          const uint32_t mask = TINY_PATTERN_MASK;
          int32_t bytesL = Bytes(n), bytesR = Bytes(n), bytes = Bytes(n);
          monoL.ProcessMonoBuffer(a.data(), bytesL);
          // Where a mono pass leaves the pattern. The stereo pass has to end here as well,
          // advancing it once for the pair and not once per channel.
          const double dcAfter = TINY_DC_DBL;
          const uint32_t maskAfter = TINY_PATTERN_MASK;
          // Without this the right channel would start where the left one ended, and the exact
          // comparison with the stereo pass could fail.
          TINY_DC_DBL = dc, TINY_PATTERN_MASK = mask;
          monoR.ProcessMonoBuffer(b.data(), bytesR);
          TINY_DC_DBL = dc, TINY_PATTERN_MASK = mask;
          // Called on the left stage with the right one as argument; each keeps its own filter
          // state, while one byte count serves both.
          stL.ProcessStereoBuffers(stR, c.data(), d.data(), bytes);
          ASSERT_EQ(bytes, bytesL);
          ASSERT_EQ(bytesR, bytesL);
          EXPECT_EQ(TINY_DC_DBL, dcAfter);
          EXPECT_EQ(TINY_PATTERN_MASK, maskAfter);
          outMonoL.insert(outMonoL.end(), a.begin(), a.begin() + bytesL / 4);
          outMonoR.insert(outMonoR.end(), b.begin(), b.begin() + bytesR / 4);
          outL.insert(outL.end(), c.begin(), c.begin() + bytes / 4);
          outR.insert(outR.end(), d.begin(), d.begin() + bytes / 4);
        }
        ASSERT_FALSE(outL.empty());
        EXPECT_EQ(outL, outMonoL);
        EXPECT_EQ(outR, outMonoR);
      }
}

// The half-band stages run their steps fused, two samples at a time; they give,
// bit for bit, what the separate steps give a sample at a time: zero-stuffing,
// the offset, the half-sample all-pass and the filter going up; the offset,
// the filter and the halving going down. Blocks of odd and even lengths.
TEST(ReSampleMono2X, FusedHalfBandStagesMatchTheirSeparateSteps) {
  for (int order = 0; order <= 2; ++order)
    for (int direction : {1, -1}) {
      if (order == 0 && direction < 0) continue;  // the decimator kind has no half-band filter
      SCOPED_TRACE(testing::Message() << "order " << order << " direction " << direction);
      TReSampleMono2X stage(4, order, direction, 1.0);
      // Stand-alone filters with the stage's scale of 1.0. They live outside the block loop, like
      // the variables below, because their state has to run on across blocks just as the stage's
      // does.
      THalfBand12thOrderFilter twelfth(1.0);
      THalfBand2ndOrderFilter second(1.0);
      double apIn = 0, apOut = 0, lastVal = 0, held = 0;
      int32_t phase = 0;
      const auto in = StereoTestSignal(1, 3001);
      size_t outputs = 0;
      for (size_t pos = 0, block = 1; pos < in.size(); pos += block, block = block * 5 % 301 + 1) {
        const size_t n = std::min(block, in.size() - pos);
        std::vector<float> fused(in.begin() + long(pos), in.begin() + long(pos + n));
        fused.resize(2 * n + 2);
        // Copied after the resize, so the step-by-step path has the same room for zero-stuffing.
        std::vector<float> steps = fused;
        const double dc = TINY_DC_DBL;
        const uint32_t mask = TINY_PATTERN_MASK;
        int32_t bytes = Bytes(n), stepBytes = Bytes(n);
        stage.ProcessMonoBuffer(fused.data(), bytes);
        // Puts the offset back to where the fused call began, so that the separate steps add the
        // same values.
        TINY_DC_DBL = dc, TINY_PATTERN_MASK = mask;
        if (direction > 0) {
          // The order matters: the offset goes in after the zeros and so reaches the stuffed slots
          // too, then the all-pass fills the even slots before the filter runs at the doubled
          // rate.
          ZeroStuffMonoFloatBuf(steps.data(), steps.data(), stepBytes);
          AddTinyDCToFloatBuf(steps.data(), stepBytes);
          // Averaging is switched on for orders 1 and 2, the ones that use the second-order
          // filter, and stays off for order 0 with the twelfth-order one.
          FracDelayInterpolateMonoFloatBuf(steps.data(), apIn, apOut, lastVal, order != 0, stepBytes);
          for (int32_t i = 0; i < stepBytes / 4; ++i)
            steps[size_t(i)] = order == 0 ? StepHalfBand12th(twelfth, steps[size_t(i)])
                                          : StepHalfBand2nd(second, steps[size_t(i)]);
        } else {
          AddTinyDCToFloatBuf(steps.data(), stepBytes);
          for (int32_t i = 0; i < stepBytes / 4; ++i) steps[size_t(i)] = StepHalfBand2nd(second, steps[size_t(i)]);
          // Filtering comes before halving, since what lies above the new Nyquist frequency could
          // not be separated afterwards. held and phase carry an odd sample to the next block.
          Decimate2XMonoFloatBuf(steps.data(), steps.data(), held, phase, true, stepBytes);
        }
        ASSERT_EQ(bytes, stepBytes) << pos;
        // Cuts both to the returned length, as the samples behind it are scratch space and need
        // not agree.
        fused.resize(size_t(bytes / 4));
        steps.resize(size_t(stepBytes / 4));
        ASSERT_EQ(fused, steps) << pos;
        outputs += fused.size();
      }
      // Makes sure that real output was compared: 3001 inputs give 6002 samples going up and 1500
      // going down.
      EXPECT_GT(outputs, 1000u);
    }
}

}  // namespace
}  // namespace vx
