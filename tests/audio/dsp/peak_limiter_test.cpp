/*
 * Checks a limiter that works in place on split stereo, interleaved stereo or a left channel
 * alone, and holds the output to a ceiling that the tests bound at 0.9717. Its envelopes, release
 * span and look-ahead buffer live in the object and carry on from block to block, so the tests
 * feed consecutive blocks to one limiter. Some tests read these members directly to check
 * rate-dependent sizes, what a reset clears and what it keeps. The rest look at the samples: quiet
 * blocks must come back unchanged, loud ones must stay under the bound, whatever the block size.
 */
#include "audio/dsp/peak_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "tests/audio/dsp/dsp_test_signals.h"

namespace vx {
namespace {

// Gives 0 for an empty block, so an upper bound alone would pass on no samples.
float MaxAbs(const std::vector<float>& v) {
  float m = 0;
  for (float s : v) m = std::max(m, std::fabs(s));
  return m;
}

// Takes its length from l, so r must have at least as many samples.
std::vector<float> Interleave(const std::vector<float>& l, const std::vector<float>& r) {
  std::vector<float> out(l.size() * 2);
  for (size_t i = 0; i < l.size(); ++i) out[2 * i] = l[i], out[2 * i + 1] = r[i];
  return out;
}

TEST(PeakLimiter, RateConstants) {
  // Expected values per rate, in samples: 14 ms for the shortest release, half a second for the
  // longest and 2 ms for the crossfade, with fractions dropped. At 44100 that is 617.4, 22050 and
  // 88.2, so 617, 22050 and 88.
  struct Case {
    int32_t rate, block;
    float minRelease, maxRelease;
    int32_t crossfade;
  } cases[] = {
      {44100, 4096, 617, 22050, 88},
      {44100, 64, 617, 22050, 64},  // the crossfade never exceeds the block
      {48000, 512, 672, 24000, 96},
      {96000, 1024, 1344, 48000, 192},
  };
  for (const auto& c : cases) {
    TPeakLimiter lim(c.rate, c.block);
    EXPECT_EQ(lim.MinReleaseSamps, c.minRelease) << c.rate;
    EXPECT_EQ(lim.MaxReleaseSamps, c.maxRelease) << c.rate;
    EXPECT_EQ(lim.LookaheadCrossfadeSpan, c.crossfade) << c.rate << "/" << c.block;
    EXPECT_FLOAT_EQ(lim.LookaheadCrossfadeInc, 1.0f / float(c.crossfade));
    // Uses the unrounded 14 ms, 617.4 samples at 44100, and not the whole number in
    // MinReleaseSamps.
    EXPECT_FLOAT_EQ(lim.PeakReleaseMul, float(1000.0 / (14.0 * c.rate)));
    EXPECT_EQ(lim.ReleaseSpanCount, c.minRelease);
    EXPECT_EQ(lim.LookaheadBuf.size(), size_t(c.block));
    EXPECT_EQ(lim.FwdPeakEnv2, 0.707f);
  }
}

TEST(PeakLimiter, BlocksBelowTheCeilingPassBitForBit) {
  TPeakLimiter lim(44100, 512);
  lim.Reset();
  // Twenty blocks through one limiter show that passing a quiet block leaves no state behind that
  // would change the next; the seeds differ per block and channel.
  for (int block = 0; block < 20; ++block) {
    const auto l = test::Noise(512, 0.9716, 100 + block), r = test::Noise(512, 0.9716, 200 + block);
    auto split_l = l, split_r = r;
    // Works on copies, since the call overwrites its buffers and the originals are needed for the
    // comparison.
    lim.ProcBufSplitStereo(split_l.data(), split_r.data(), 512);
    EXPECT_EQ(split_l, l);
    EXPECT_EQ(split_r, r);
  }
  // This one is used straight after construction, without the Reset call the split case makes.
  TPeakLimiter inter(44100, 512);
  auto buf = Interleave(test::Sine(512, 0.97, 440, 44100), test::Noise(512, 0.97, 3));
  const auto before = buf;
  inter.ProcBufInterleavedStereo(buf.data(), 512);
  EXPECT_EQ(buf, before);
}

TEST(PeakLimiter, SinglePeakIsLimitedAheadOfTimeWithoutTouchingTheRest) {
  constexpr int32_t kBlock = 4096, kPeak = 3000;
  TPeakLimiter lim(44100, kBlock);
  lim.Reset();
  std::vector<float> l(kBlock, 0.5f);
  l[kPeak] = 1.0f;
  lim.ProcBufSplitStereo(l.data(), nullptr, kBlock);
  // The peak is still at its own index, so the limiter adds no delay. The lower bound of 0.9
  // catches a gain that drops much further than the ceiling needs.
  EXPECT_LE(l[kPeak], 0.9717f);
  EXPECT_GT(l[kPeak], 0.9f);
  // The gain is already down 20 frames before the peak and still recovering 20 frames after it, so
  // neighbours fall below 0.5.
  for (int32_t i : {kPeak - 20, kPeak - 5, kPeak - 1, kPeak + 1, kPeak + 20}) EXPECT_LT(l[i], 0.5f) << i;
  // Frame 2000 lies 1000 frames ahead of the peak, outside the fade, and must keep its exact
  // value.
  for (int32_t i : {0, 100, 1000, 2000}) EXPECT_EQ(l[i], 0.5f) << i;
}

TEST(PeakLimiter, MonoWithoutRightBufferLimitsTheLeftAlone) {
  TPeakLimiter lim(48000, 256);
  auto l = test::Sine(256, 2.0, 1000, 48000);
  lim.ProcBufSplitStereo(l.data(), nullptr, 256);
  EXPECT_LE(MaxAbs(l), 0.9717f);
  EXPECT_GT(MaxAbs(l), 0.9f);
}

TEST(PeakLimiter, LoudSineIsHeldBelowTheCeilingFromTheFirstBlock) {
  TPeakLimiter lim(44100, 512);
  lim.Reset();
  auto sig = test::Sine(512 * 40, 2.0, 440, 44100);
  auto r = sig;
  // Both arrays are processed in place, in consecutive slices. Block 0 has no earlier audio to
  // warn of the level, yet it has to meet the same bound.
  for (size_t b = 0; b < 40; ++b) {
    lim.ProcBufSplitStereo(sig.data() + b * 512, r.data() + b * 512, 512);
    std::vector<float> block(sig.begin() + b * 512, sig.begin() + (b + 1) * 512);
    ASSERT_LE(MaxAbs(block), 0.9717f) << "block " << b;
  }
  EXPECT_EQ(sig, r);  // both channels get the same gain
}

TEST(PeakLimiter, ReleaseSpanSettlesAtBothEnds) {
  TPeakLimiter lim(44100, 1024);
  lim.Reset();
  auto loud = test::Sine(1024 * 60, 2.0, 200, 44100);  // about 1.4 s of limiting
  for (size_t b = 0; b < 60; ++b) lim.ProcBufSplitStereo(loud.data() + b * 1024, nullptr, 1024);
  // The span began at 617 and has grown to its upper end, half a second at this rate;
  // VarReleaseMul is kept as its reciprocal.
  EXPECT_EQ(lim.ReleaseSpanCount, 22050.0f);
  EXPECT_FLOAT_EQ(lim.VarReleaseMul, 1.0f / 22050.0f);
  lim.Reset();  // keeps the adapted span
  EXPECT_EQ(lim.ReleaseSpanCount, 22050.0f);
  std::vector<float> quiet(1024 * 60, 0.1f);
  for (size_t b = 0; b < 60; ++b) lim.ProcBufSplitStereo(quiet.data() + b * 1024, nullptr, 1024);
  // Quiet input brings the span down again. It comes to rest at 616, one below the 617 it was
  // constructed with.
  EXPECT_EQ(lim.ReleaseSpanCount, 616.0f);
  EXPECT_FLOAT_EQ(lim.VarReleaseMul, 1.0f / 616.0f);
}

// A block longer than the limiter was sized for runs in pieces of that size,
// with the same result as the owner cutting it up.
TEST(PeakLimiter, LongBlockRunsInPiecesOfTheSizedBlock) {
  const auto sig = Interleave(test::Sine(1000, 3.0, 300, 48000), test::Noise(1000, 1.5, 4));
  TPeakLimiter whole(48000, 256), pieces(48000, 256);
  auto a = sig, b = sig;
  whole.ProcBufInterleavedStereo(a.data(), 1000);
  // Cuts 1000 frames into 256, 256, 256 and 232. The offset is doubled because an interleaved
  // frame takes two floats.
  for (int32_t done = 0; done < 1000; done += 256) pieces.ProcBufInterleavedStereo(b.data() + 2 * done, std::min(256, 1000 - done));
  EXPECT_EQ(a, b);
  EXPECT_LE(MaxAbs(a), 0.9717f);
}

// Blocks shorter than the 2 ms crossfade read and write only the frames they
// have (each block sits in a heap buffer of exactly its size, so an address
// sanitizer build catches any overrun).
TEST(PeakLimiter, ShortBlocksStayInsideTheirFrames) {
  TPeakLimiter lim(48000, 512);  // 96-frame crossfade
  const auto sig = test::Sine(4000, 2.5, 700, 48000);
  size_t pos = 0;
  // 95, 96 and 97 sit on both sides of the crossfade length; the single frames at the ends are the
  // shortest blocks possible.
  for (int32_t n : {1, 2, 5, 17, 95, 96, 97, 3, 1}) {
    auto l = std::make_unique<float[]>(size_t(n));
    auto r = std::make_unique<float[]>(size_t(n));
    for (int32_t i = 0; i < n; ++i) l[size_t(i)] = r[size_t(i)] = sig[pos + size_t(i)];
    lim.ProcBufSplitStereo(l.get(), r.get(), n);
    for (int32_t i = 0; i < n; ++i) ASSERT_LE(std::fabs(l[size_t(i)]), 0.9717f) << n;
    // The same limiter now takes an interleaved block, so state left by the split call carries
    // over into this one. It reads 2n samples in a row, which makes neighbouring samples the left
    // and right of a frame.
    auto inter = std::make_unique<float[]>(size_t(2 * n));
    for (int32_t i = 0; i < 2 * n; ++i) inter[size_t(i)] = sig[pos + size_t(i)];
    lim.ProcBufInterleavedStereo(inter.get(), n);
    for (int32_t i = 0; i < 2 * n; ++i) ASSERT_LE(std::fabs(inter[size_t(i)]), 0.9717f) << n;
    pos += size_t(2 * n);
  }
}

// Sines and noise up to amplitude 4.0 in blocks of random sizes, from one
// frame to twice the sized block: nothing ever leaves above the ceiling.
TEST(PeakLimiter, StressNeverExceedsTheCeiling) {
  // The fixed seed repeats the same run each time with a given standard library, so a failing
  // round can be reproduced.
  std::mt19937 gen(42);
  for (int32_t sized : {64, 256, 1024}) {
    TPeakLimiter lim(44100, sized);
    lim.Reset();
    std::uniform_int_distribution<int32_t> len(1, 2 * sized);
    std::uniform_real_distribution<double> amp(0.0, 4.0), freq(20.0, 20000.0);
    for (int round = 0; round < 300; ++round) {
      const int32_t n = len(gen);
      const double a = amp(gen);
      // Odd rounds put noise on the left and a sine on the right, even rounds the reverse. With
      // round % 3 choosing the call below, six rounds cover the six pairings.
      const bool noise = round % 2;
      const auto l = noise ? test::Noise(size_t(n), a, uint32_t(round)) : test::Sine(size_t(n), a, freq(gen), 44100);
      const auto r = noise ? test::Sine(size_t(n), a, freq(gen), 44100) : test::Noise(size_t(n), a, uint32_t(round));
      switch (round % 3) {
        case 0: {
          // Heap arrays of exactly n samples, as in the short-block test, let an address sanitizer
          // see an access past either end.
          auto bl = std::make_unique<float[]>(size_t(n)), br = std::make_unique<float[]>(size_t(n));
          std::copy(l.begin(), l.end(), bl.get());
          std::copy(r.begin(), r.end(), br.get());
          lim.ProcBufSplitStereo(bl.get(), br.get(), n);
          for (int32_t i = 0; i < n; ++i)
            ASSERT_TRUE(std::fabs(bl[size_t(i)]) <= 0.9717f && std::fabs(br[size_t(i)]) <= 0.9717f) << round;
          break;
        }
        case 1: {
          auto buf = std::make_unique<float[]>(size_t(2 * n));
          for (int32_t i = 0; i < n; ++i) buf[size_t(2 * i)] = l[size_t(i)], buf[size_t(2 * i + 1)] = r[size_t(i)];
          lim.ProcBufInterleavedStereo(buf.get(), n);
          for (int32_t i = 0; i < 2 * n; ++i) ASSERT_LE(std::fabs(buf[size_t(i)]), 0.9717f) << round;
          break;
        }
        // Left channel alone; r is generated but not used in these rounds.
        default: {
          auto bl = std::make_unique<float[]>(size_t(n));
          std::copy(l.begin(), l.end(), bl.get());
          lim.ProcBufSplitStereo(bl.get(), nullptr, n);
          for (int32_t i = 0; i < n; ++i) ASSERT_LE(std::fabs(bl[size_t(i)]), 0.9717f) << round;
        }
      }
    }
  }
}

TEST(PeakLimiter, ChangeSampRateResizesAndResets) {
  TPeakLimiter lim(44100, 64);
  auto loud = test::Sine(64, 3.0, 1000, 44100);
  lim.ProcBufSplitStereo(loud.data(), nullptr, 64);
  // Shows that the envelope has really risen, so finding 0.707 after the change proves it was
  // cleared.
  EXPECT_GT(lim.FwdPeakEnv2, 1.0f);
  lim.ChangeSampRate(96000, 2048);
  EXPECT_EQ(lim.LookaheadBuf.size(), 2048u);
  // 2 ms at 96000 is 192 frames, which fits into the new block of 2048 and is therefore not cut
  // short.
  EXPECT_EQ(lim.LookaheadCrossfadeSpan, 192);
  EXPECT_EQ(lim.FwdPeakEnv1, 0.707f);
  EXPECT_EQ(lim.VarEnv, 0.707f);
}

}  // namespace
}  // namespace vx
