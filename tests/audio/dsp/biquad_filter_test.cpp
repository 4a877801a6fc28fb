/*
 * Checks a biquad filter whose mode selects its response, through its single-sample call and its
 * float and 16-bit buffer calls. SetFilter limits the cutoff and Q and works out the coefficients;
 * the filter calls then carry a history from block to block until InitDelays clears it. The tests
 * feed steady, alternating, sine and noise signals and compare settled levels or exact samples.
 * Buffer sizes are in bytes, and input and output may be the same buffer.
 */
#include "audio/dsp/biquad_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/audio/dsp/dsp_test_signals.h"

namespace vx {
namespace {

using test::Bytes;

// The cutoff is held to at most 0.47619 of the sample rate and Q to the range 0.5 to 100. At 48000
// the limit is 22857.12, so 30000 is lowered while 22857 passes unchanged.
TEST(RBJFilt, SettersClampCutoffAndQuality) {
  struct Case {
    int32_t rate;
    double fc, q;
    double wantFc, wantQ;
  } cases[] = {
      {48000, 30000.0, 0.707, 48000 * 0.47619, 0.707},  // 22,857.12
      {48000, 22857.0, 0.707, 22857.0, 0.707},
      {48000, 1000.0, 0.1, 1000.0, 0.5},
      {48000, 1000.0, 0.5, 1000.0, 0.5},
      {48000, 1000.0, 250.0, 1000.0, 100.0},
      {44100, 1000.0, 100.0, 1000.0, 100.0},
  };
  for (const auto& c : cases) {
    TRBJFilt f;
    f.SetFilter(c.rate, c.fc, c.q, 1.0, RBJLowPass);
    EXPECT_DOUBLE_EQ(f.Fc, c.wantFc) << c.fc;
    EXPECT_DOUBLE_EQ(f.Q, c.wantQ) << c.q;
  }
  TRBJFilt f;
  f.SetFilter(48000, 30000.0, 0.707, 1.0, RBJLowPass);
  EXPECT_NEAR(f.Fc, 22857.12, 1e-9);
  // The stored 22857.12 exceeds the new limit of about 10499.99, so changing the rate alone must
  // apply the limit again.
  f.SetSampleRate(22050, true);  // a lower rate lowers the cutoff too
  EXPECT_DOUBLE_EQ(f.Fc, 22050 * 0.47619);
  f.SetQ(0.0, true);
  EXPECT_EQ(f.Q, 0.5);
}

TEST(RBJFilt, ModeAboveEightBecomesLowPassAndBelowOneKeepsCoefficients) {
  TRBJFilt lp, f;
  lp.SetFilter(48000, 2000.0, 0.707, 1.0, RBJLowPass);
  f.SetFilter(48000, 2000.0, 0.707, 1.0, 9);
  EXPECT_EQ(f.FilterMode, RBJLowPass);
  EXPECT_EQ(f.B0_Div_A0, lp.B0_Div_A0);
  EXPECT_EQ(f.A2_Div_A0, lp.A2_Div_A0);
  // Mode 0 skips the coefficient step: a new cutoff of 8000 and Q of 3 leave the low-pass set for
  // 2000 in place.
  f.SetFilter(48000, 8000.0, 3.0, 1.0, 0);
  EXPECT_EQ(f.B0_Div_A0, lp.B0_Div_A0);
  EXPECT_EQ(f.A1_Div_A0, lp.A1_Div_A0);
}

// Modes 1-5 scale the output by GainMult; the history keeps the unscaled values.
TEST(RBJFilt, OutputGainStaysOutsideTheHistory) {
  struct Case {
    int32_t mode;
    double gain;
    bool alternating;  // Nyquist instead of DC
    double want;
  } cases[] = {
      {RBJLowPass, 2.0, false, 2.0},   {RBJLowPass, 0.5, false, 0.5}, {RBJHighPass, 2.0, true, 2.0},
      {RBJAllPass, 3.0, false, 3.0},   {RBJNotch, 2.0, false, 2.0},
      {RBJPeaking, 2.0, false, 1.0},  // modes 6-8: GainMult is the boost, DC untouched by a peak
  };
  for (const auto& c : cases) {
    TRBJFilt f;
    f.SetFilter(48000, 1000.0, 0.707, c.gain, c.mode);
    double y = 0;
    // The input is a constant 1, or +1 and -1 in turn for the high-pass, which would block a
    // constant. After 20000 samples the output has settled.
    for (int i = 0; i < 20000; ++i) y = f.Filter(c.alternating && (i & 1) ? -1.0 : 1.0);
    EXPECT_NEAR(std::fabs(y), c.want, 1e-6) << "mode " << c.mode;
    // At gain 2 the low-pass returns 2 but remembers 1. If the scaled value were kept, the gain
    // would feed back into later samples.
    EXPECT_NEAR(std::fabs(f.LastOutSample1), c.mode <= RBJAllPass ? 1.0 : c.want, 1e-6) << "mode " << c.mode;
  }
  // The buffer variant does the same.
  TRBJFilt f;
  f.SetFilter(48000, 1000.0, 0.707, 2.0, RBJLowPass);
  std::vector<float> dc(20000, 1.0f);
  f.FilterMonoFloatBuf(dc.data(), dc.data(), Bytes(dc.size()));
  EXPECT_NEAR(dc.back(), 2.0, 1e-6);
  EXPECT_NEAR(f.LastOutSample1, 1.0, 1e-6);
}

// At a gain of 1 these modes return without writing the output or touching the history. A caller
// with separate buffers therefore finds its old output there, here still 9 and 7.
TEST(RBJFilt, EqBandAtUnityGainLeavesTheBufferAlone) {
  for (int32_t mode : {RBJPeaking, RBJLowShelf, RBJHighShelf}) {
    TRBJFilt f;
    f.SetFilter(48000, 1000.0, 1.0, 1.0, mode);
    const auto in = test::Noise(256, 0.5);
    std::vector<float> out(256, 9.0f);
    f.FilterMonoFloatBuf(in.data(), out.data(), Bytes(in.size()));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 9.0f; })) << mode;
    std::vector<int16_t> sin(16, 1000), sout(16, 7);
    f.FilterMonoShortBuf(sin.data(), sout.data(), 32);
    EXPECT_EQ(sout[3], 7) << mode;
    EXPECT_EQ(f.LastInSample1, 0.0) << "history untouched, mode " << mode;
  }
}

TEST(RBJFilt, PeakingBoostsSixDecibelsAtItsCentre) {
  TRBJFilt f;
  f.SetFilter(48000, 1000.0, 1.0, 2.0, RBJPeaking);
  auto s = test::Sine(48000, 0.25, 1000.0, 48000.0);
  f.FilterMonoFloatBuf(s.data(), s.data(), Bytes(s.size()));
  const float peak = *std::max_element(s.begin() + 24000, s.end());
  // A gain of 2 is about 6 dB and lifts the peak from 0.25 to 0.5. The first half second is left
  // out while the filter settles.
  EXPECT_NEAR(peak, 0.5, 0.002);
  // Far from the centre the boost fades away.
  TRBJFilt g;
  g.SetFilter(48000, 1000.0, 1.0, 2.0, RBJPeaking);
  // At 12000 Hz a cycle has only four samples, so the largest one depends on the phase as well as
  // the level. Change the phase and the tolerance together.
  auto t = test::Sine(48000, 0.25, 12000.0, 48000.0, 0.3);
  g.FilterMonoFloatBuf(t.data(), t.data(), Bytes(t.size()));
  EXPECT_NEAR(*std::max_element(t.begin() + 24000, t.end()), 0.25, 0.01);
}

// Samples are interleaved with left at even indexes, and the byte count covers both channels. The
// filtered channel must match a reference fed with that channel alone, so nothing of the other may
// enter the history; the other channel stays as it was.
TEST(RBJFilt, StereoVariantsFilterOneChannelOnly) {
  const auto in = test::Noise(512, 0.5);
  for (bool left : {true, false}) {
    TRBJFilt f, ref;
    f.SetFilter(44100, 500.0, 0.707, 1.0, RBJLowPass);
    ref.SetFilter(44100, 500.0, 0.707, 1.0, RBJLowPass);
    auto buf = in;
    if (left)
      f.FilterStereoFloatBufLeft(buf.data(), buf.data(), Bytes(buf.size()));
    else
      f.FilterStereoFloatBufRight(buf.data(), buf.data(), Bytes(buf.size()));
    const size_t mine = left ? 0 : 1;
    for (size_t i = 0; i < buf.size(); ++i) {
      if (i % 2 == mine)
        EXPECT_EQ(buf[i], float(ref.Filter(in[i]))) << i;
      else
        EXPECT_EQ(buf[i], in[i]) << i;
    }
  }
}

TEST(RBJFilt, ShortBufferRoundsHalfToEvenAndClipsInsteadOfWrapping) {
  // Mode 0 keeps the pass-through coefficients of a new filter, so the output
  // is the input times the output gain.
  TRBJFilt half;
  half.SetFilter(48000, 1000.0, 0.707, 0.5, 0);
  std::vector<int16_t> in{3, 5, -3, -5, 1, 7}, out(6);
  half.FilterMonoShortBuf(in.data(), out.data(), 12);
  // The halves are 1.5, 2.5, -1.5, -2.5, 0.5 and 3.5. Each goes to the nearest even number, so 2.5
  // becomes 2 and 3.5 becomes 4.
  EXPECT_EQ(out, (std::vector<int16_t>{2, 2, -2, -2, 0, 4}));

  TRBJFilt loud;
  loud.SetFilter(48000, 1000.0, 0.707, 2.0, RBJLowPass);
  std::vector<int16_t> pos(4000, 30000), neg(4000, -30000);
  loud.FilterMonoShortBuf(pos.data(), pos.data(), 8000);
  // 30000 doubled is 60000, which would wrap to -5536 in 16 bits; it must stop at 32767.
  EXPECT_EQ(pos.back(), 32767);
  EXPECT_TRUE(std::all_of(pos.begin() + 100, pos.end(), [](int16_t s) { return s > 0; }));
  // Without this the negative block would start from the history of the positive one.
  loud.InitDelays();
  loud.FilterMonoShortBuf(neg.data(), neg.data(), 8000);
  EXPECT_EQ(neg.back(), -32768);
  EXPECT_TRUE(std::all_of(neg.begin() + 100, neg.end(), [](int16_t s) { return s < 0; }));
}

// Both passes must agree bit for bit, which fails if any history of the first block remains or the
// coefficients change.
TEST(RBJFilt, InitDelaysRestartsTheStreamWithTheSameCoefficients) {
  TRBJFilt f;
  f.SetFilter(48000, 3000.0, 2.0, 1.0, RBJBandPass);
  const auto in = test::Noise(300, 0.5);
  auto a = in, b = in;
  f.FilterMonoFloatBuf(a.data(), a.data(), Bytes(a.size()));
  f.InitDelays();
  f.FilterMonoFloatBuf(b.data(), b.data(), Bytes(b.size()));
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace vx
