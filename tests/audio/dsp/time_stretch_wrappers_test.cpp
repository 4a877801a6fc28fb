/*
 * Exercises two wrappers around one stretch engine: a time stretcher and a combined stretch and
 * pitch shifter. A caller first asks how many input frames the next output block needs, supplies
 * exactly that many, and reads the result's size from the same byte count it passed in. The tests
 * cover that cycle, the limits on ratio and pitch, and the cases where the engine is absent,
 * bypassed, short of input or called with the wrong channel layout. Sizes are in bytes throughout,
 * so a float stereo frame counts 8 and a 16-bit one 4.
 */
#include "audio/dsp/time_stretch_wrappers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/dsp/sample_conversion.h"
#include "tests/audio/signal_test_helpers.h"

namespace vx {
namespace {

constexpr int kStretchRate = 44100;

TEST(TimeStretchWrappers, ModeNumbersMapToEngineModes) {
  // Modes 2, 4 and 5 map to themselves and 3 shares mode 2; the other numbers tried, including the
  // negative one, fall back to 0.
  const int cases[][2] = {{-1, 0}, {0, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 4}, {5, 5}, {6, 0}, {9, 0}};
  for (const auto& c : cases) EXPECT_EQ(MapElastiqueMode(c[0]), c[1]) << c[0];
  TElastiqueTimeStretch three(3, kStretchRate, 1.5, 0, false, 256);
  EXPECT_EQ(three.StretchMode, 2);
  EXPECT_TRUE(three.Initted);
  TElastiqueStretchPitch nine(9, kStretchRate, 1.5, 0, false, 256);
  EXPECT_EQ(nine.StretchMode, 0);
  EXPECT_NE(nine.ElastiqueInstance, nullptr);
}

// Cents fold by octaves into +-1,300; the ratio is held to 0.125..8 and its
// product with the pitch factor to 0.1..10.
TEST(TimeStretchWrappers, RatioAndCentsClampsAndFolds) {
  struct Case {
    double ratio;
    int cents;
    double wantRatio;
    int wantCents;
  } cases[] = {
      {1.0, 2500, 1.0, 1300},   {1.0, -2500, 1.0, -1300}, {1.0, 1300, 1.0, 1300}, {1.0, -1300, 1.0, -1300},
      {1.0, 1301, 1.0, 101},    {20.0, 0, 8.0, 0},        {8.0, 1200, 5.0, 1200}, {0.125, -1200, 0.2, -1200},
      {0.01, 0, 0.125, 0},      {NAN, 0, 1.5, 0},         {INFINITY, 0, 1.5, 0},
  };
  // Pitch folds by whole octaves only once it is outside the range: 1300 stays, but 1301 becomes
  // 101. The product limit then moves the ratio, not the pitch: 8.0 with 1200 cents would be 8 * 2
  // = 16, so the ratio drops to 10 / 2 = 5, and 0.125 with -1200 cents rises to 0.1 / 0.5 = 0.2.
  // NaN and infinity are ignored, which leaves the 1.5 given to the constructor.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ratio << " " << c.cents);
    TElastiqueStretchPitch sp(0, kStretchRate, 1.5, 0, true, 256);
    sp.SetStretchAndPitch(c.ratio, c.cents);
    EXPECT_NEAR(sp.DurationRatio, c.wantRatio, 1e-12);
    EXPECT_NEAR(sp.InvDurationRatio, 1.0 / c.wantRatio, 1e-12);
    EXPECT_EQ(sp.PitchShiftCents, c.wantCents);
    EXPECT_NEAR(sp.PitchShiftMul, std::pow(2.0, c.wantCents / 1200.0), 1e-12);
    TElastiqueTimeStretch ts(0, kStretchRate, 1.5, 0, true, 256);
    ts.SetStretchAndPitch(c.ratio, c.cents);
    EXPECT_NEAR(ts.DurationRatio, c.wantRatio, 1e-12);
    EXPECT_EQ(ts.PitchShiftCents, c.wantCents);
  }
  // The extreme 32-bit values check that folding neither overflows nor stops short of the range.
  // The smallest one is written as a subtraction because 2147483648 doesn't fit an int literal.
  EXPECT_LE(FoldPitchShiftCents(2147483647), 1300);
  EXPECT_GE(FoldPitchShiftCents(-2147483647 - 1), -1300);
}

TEST(TimeStretchWrappers, NeutralStretchPitchPassesThrough) {
  TElastiqueStretchPitch sp(0, kStretchRate, 1.0, 0, false, 512);
  // With ratio 1 and no pitch shift the answer equals the request, even above the block size of
  // 512.
  EXPECT_EQ(sp.GetInputFramesNeeded(700), 700);
  auto src = test::SineWave(300, 1000.0, kStretchRate);
  auto buf = src;
  int32_t n = 1200;
  sp.ProcMono(buf.data(), n);
  EXPECT_EQ(n, 1200);
  EXPECT_EQ(buf, src);
  std::vector<float> out(300, 0.0f);
  sp.ProcMono_IO(buf.data(), out.data(), n);
  EXPECT_EQ(n, 1200);
  EXPECT_EQ(out, src);
  std::vector<int16_t> shorts(300, 0);
  sp.ProcMonoToMonoShort_IO(buf.data(), shorts.data(), n);
  // The count now describes the 16-bit output: 300 samples * 2 bytes, half of the 1200 float bytes
  // passed in.
  EXPECT_EQ(n, 600);
  for (size_t i = 0; i < shorts.size(); ++i) EXPECT_EQ(shorts[i], int16_t(std::nearbyint(src[i] * 32768.0))) << i;
  EXPECT_EQ(sp.GetInputLatencySamps(), 0);
}

// Without an engine (no rate) both wrappers leave in-place data alone, copy
// separate outputs and ask for as many input frames as output frames.
TEST(TimeStretchWrappers, MissingEnginePassesAudioThrough) {
  TElastiqueTimeStretch ts(0, 0, 1.5, 0, false, 256);
  EXPECT_FALSE(ts.Initted);
  EXPECT_EQ(ts.GetInputFramesNeeded(256), 256);
  auto src = test::SineWave(256, 500.0, kStretchRate);
  auto buf = src;
  int32_t n = 1024;
  ts.StretchMono(buf.data(), n);
  EXPECT_EQ(n, 1024);
  EXPECT_EQ(buf, src);
  EXPECT_EQ(ts.GetFinalOverflowMono(buf.data()), 0);

  TElastiqueStretchPitch sp(0, 0, 1.5, 0, false, 256);
  EXPECT_EQ(sp.ElastiqueInstance, nullptr);
  EXPECT_EQ(sp.GetInputFramesNeeded(256), 256);
  std::vector<float> out(256, 0.0f);
  sp.ProcMono_IO(buf.data(), out.data(), n);
  EXPECT_EQ(out, src);
  sp.ProcMono(buf.data(), n);
  EXPECT_EQ(n, 1024);
  EXPECT_EQ(buf, src);
}

// A block the engine cannot serve (less input than it asked for) leaves the
// data and the interleaved count as they were.
TEST(TimeStretchWrappers, RefusedInterleavedBlockKeepsItsCount) {
  TElastiqueStretchPitch sp(0, kStretchRate, 1.5, 0, true, 512);
  // Makes sure that the 100 frames sent below really are fewer than the engine wants; otherwise
  // the refusal wouldn't be tested.
  ASSERT_GT(sp.GetInputFramesNeeded(512), 100);
  auto buf = test::SineWave(200, 700.0, kStretchRate);
  const auto keep = buf;
  int32_t n = 100 * 8;
  sp.ProcInterleavedStereo(buf.data(), n);
  EXPECT_EQ(n, 800);
  EXPECT_EQ(buf, keep);
}

TEST(TimeStretchWrappers, WrongChannelLayoutIsLeftAlone) {
  TElastiqueTimeStretch ts(0, kStretchRate, 1.5, 0, true, 256);
  TElastiqueStretchPitch sp(0, kStretchRate, 1.5, 0, true, 256);
  const auto src = test::SineWave(1024, 500.0, kStretchRate);
  auto buf = src;
  int32_t n = 4096;
  ts.StretchMono(buf.data(), n);
  sp.ProcMono(buf.data(), n);
  // Zeros show whether the separate output was written. For a wrong layout it must stay untouched,
  // unlike the case without an engine, where the input is copied across.
  std::vector<float> out(1024, 0.0f);
  sp.ProcMono_IO(buf.data(), out.data(), n);
  EXPECT_EQ(n, 4096);
  EXPECT_EQ(buf, src);
  EXPECT_EQ(out, std::vector<float>(1024, 0.0f));
  EXPECT_EQ(ts.GetFinalOverflowMono(buf.data()), 0);
}

// A block size above 1,024 frames is served in 1,024-frame blocks; every
// block given what the wrapper asked for comes back whole, and the stream
// (with its flush) is the input's length times the ratio.
TEST(TimeStretchWrappers, BlocksOfAtMost1024FramesAndWholeStream) {
  const auto src = test::SineWave(size_t(kStretchRate), 440.0, kStretchRate);
  TElastiqueTimeStretch ts(0, kStretchRate, 1.25, 0, true, 2000);
  EXPECT_EQ(ts.ParentOutBufSizeSamps, 1024);
  std::vector<float> lt(16384), rt(16384);
  size_t pos = 0, outFrames = 0;
  int refused = 0;
  bool same = true;
  while (pos < src.size()) {
    // Asking for 2000 frames still yields the input for one 1024-frame block, so the request has
    // to be repeated for every block.
    const size_t want = size_t(ts.GetInputFramesNeeded(2000));
    const size_t take = std::min(want, src.size() - pos);
    ASSERT_LE(take, lt.size());
    std::copy(src.begin() + long(pos), src.begin() + long(pos + take), lt.begin());
    std::copy(src.begin() + long(pos), src.begin() + long(pos + take), rt.begin());
    int32_t n = int32_t(take * 4);
    ts.StretchSplitStereo(lt.data(), rt.data(), n);
    // A refused block keeps its count of take * 4, which would also be 4096 if take were 1024; the
    // second condition rules out that ambiguity. Only a refusal of a full request counts as an
    // error, since the last piece of the source may be shorter than what was asked for.
    if (n == 4096 && take != 1024) {
      outFrames += 1024;
      same = same && std::equal(lt.begin(), lt.begin() + 1024, rt.begin());
    } else if (take == want) {
      ++refused;
    }
    pos += take;
  }
  // The flush hands out what is left in pieces of at most 1024 frames (4096 bytes) and ends at 0.
  // Without these pieces the total would fall short of 44100 * 1.25 = 55125 frames.
  for (int32_t got; (got = ts.GetFinalOverflowSplitStereo(lt.data(), rt.data())) > 0;) {
    EXPECT_LE(got, 4096);
    outFrames += size_t(got / 4);
  }
  EXPECT_EQ(refused, 0);
  EXPECT_TRUE(same) << "identical channels stay identical";
  EXPECT_NEAR(double(outFrames), src.size() * 1.25, 1.0);
}

// Interleaved stereo keeps its channels apart through the engine, the
// latency estimate runs from Reset, and 16-bit output matches float output.
TEST(TimeStretchWrappers, InterleavedStereoKeepsChannelsAndCountsLatency) {
  TElastiqueStretchPitch sp(0, kStretchRate, 0.8, 0, true, 512);
  EXPECT_EQ(sp.GetInputLatencySamps(), 0);
  const auto l = test::SineWave(size_t(kStretchRate), 440.0, kStretchRate), r = test::SineWave(size_t(kStretchRate), 1320.0, kStretchRate);
  std::vector<float> outL, outR, buf(32768);
  size_t pos = 0;
  // Stops while more than 4096 frames remain, leaving room for the size of the next request, which
  // isn't known until it is made.
  while (pos + 4096 < l.size()) {
    const size_t want = size_t(sp.GetInputFramesNeeded(512));
    ASSERT_LE(want * 2, buf.size());
    for (size_t i = 0; i < want; ++i) {
      buf[2 * i] = l[pos + i];
      buf[2 * i + 1] = r[pos + i];
    }
    int32_t n = int32_t(want * 8);
    sp.ProcInterleavedStereo(buf.data(), n);
    ASSERT_EQ(n, 512 * 8);
    for (size_t i = 0; i < 512; ++i) {
      outL.push_back(buf[2 * i]);
      outR.push_back(buf[2 * i + 1]);
    }
    pos += want;
  }
  // Skips the first 8192 output frames so that the engine's start-up doesn't disturb the measured
  // pitch.
  EXPECT_NEAR(test::AnalyseTone(outL, 8192, 16384, kStretchRate).hz, 440.0, 3.0);
  EXPECT_NEAR(test::AnalyseTone(outR, 8192, 16384, kStretchRate).hz, 1320.0, 3.0);
  const int32_t latency = sp.GetInputLatencySamps();
  EXPECT_GT(latency, 0);
  EXPECT_LT(latency, kStretchRate / 2);
  sp.Reset();
  EXPECT_EQ(sp.GetInputLatencySamps(), 0);

  // The 16-bit call gives the float call's samples rounded to 16 bits.
  TElastiqueStretchPitch a(2, kStretchRate, 1.25, 300, true, 256), b(2, kStretchRate, 1.25, 300, true, 256);
  std::vector<float> fa(32768), fb(32768), fo(32768);
  std::vector<int16_t> so(32768);
  for (int block = 0; block < 20; ++block) {
    const int32_t want = a.GetInputFramesNeeded(256);
    ASSERT_EQ(want, b.GetInputFramesNeeded(256));
    ASSERT_LE(size_t(want) * 2, fa.size());
    // The source position moves by a fixed 300 frames whatever the engine asked for, so the input
    // may overlap or skip. That doesn't matter here, because both instances receive the same
    // samples and only their outputs are compared.
    for (int32_t i = 0; i < want; ++i) fa[size_t(2 * i)] = fa[size_t(2 * i + 1)] = l[size_t(block * 300 + i)];
    fb = fa;
    int32_t na = want * 8, nb = want * 8;
    a.ProcInterleavedStereo_IO(fa.data(), fo.data(), na);
    b.ProcInterleavedStereoToInterleavedStereoShort_IO(fb.data(), so.data(), nb);
    ASSERT_EQ(na, 256 * 8);
    // 256 frames of two 16-bit samples take 1024 bytes, against 2048 for the float call.
    ASSERT_EQ(nb, 256 * 4);
    int32_t conv = na;
    std::vector<int16_t> expect(512);
    FloatToShort(fo.data(), expect.data(), conv);
    for (size_t i = 0; i < 512; ++i) ASSERT_EQ(so[i], expect[i]) << block << " " << i;
  }
}

}  // namespace
}  // namespace vx
