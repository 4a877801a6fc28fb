#include "platform/timestretch/time_stretch_capi.h"

#include <gtest/gtest.h>
#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/audio/signal_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

using RubberBand::RubberBandStretcher;

constexpr int kRate = 44100;
constexpr int kBlock = 512;

std::vector<float> Tone(int frames, double hz, double amp = 0.5) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) v[size_t(i)] = float(amp * std::sin(2.0 * M_PI * hz * i / kRate));
  return v;
}

// Streams `src` through an instance block by block as the wrappers do, then
// flushes. Returns the output of channel 0; counts refused blocks.
struct StreamResult {
  std::vector<float> out;
  int refused = 0;
};

StreamResult Stream(int mode, double ratio, double pitch, const std::vector<float>& src, int channels = 2) {
  StreamResult r;
  TElastiqueHandle h = nullptr;
  EXPECT_EQ(elastiqueProCreateInstance(&h, kBlock, channels, float(kRate), mode), ELASTIQUE_ERR_NO_ERR);
  const float p = float(pitch);
  elastiqueProSetStretchPitchQFactor(h, float(ratio), &p, 1);
  std::vector<float> o0(kBlock), o1(kBlock);
  float* outs[2] = {o0.data(), o1.data()};
  size_t pos = 0;
  while (pos < src.size()) {
    const size_t want = size_t(elastiqueProGetFramesNeededOpt(h, kBlock));
    const size_t n = std::min(want, src.size() - pos);
    const float* ins[2] = {src.data() + pos, src.data() + pos};
    if (elastiqueProProcessData(h, ins, int32_t(n), outs) == ELASTIQUE_ERR_NO_ERR)
      r.out.insert(r.out.end(), o0.begin(), o0.end());
    else if (n == want)
      ++r.refused;  // a block the engine was given enough for
    pos += n;
  }
  for (int guard = 0; guard < 10000; ++guard) {
    const int32_t n = elastiqueProFlushBuffer(h, outs);
    if (n <= 0) break;
    EXPECT_LE(n, kBlock);
    r.out.insert(r.out.end(), o0.begin(), o0.begin() + n);
  }
  elastiqueProDestroyInstance(&h);
  EXPECT_EQ(h, nullptr);
  return r;
}

TEST(TimeStretchEngine, ModeTableSelectsEngineAndTransients) {
  struct Case {
    int mode;
    bool finer;
    bool crisp;
  } cases[] = {{0, true, false}, {2, false, true}, {4, false, false}, {5, true, false}, {9, true, false}, {-3, true, false}};
  for (const auto& c : cases) {
    const int o = ElastiqueModeFor(c.mode).EngineOptions;
    SCOPED_TRACE(c.mode);
    EXPECT_TRUE(o & RubberBandStretcher::OptionProcessRealTime);
    EXPECT_EQ(bool(o & RubberBandStretcher::OptionEngineFiner), c.finer);
    if (!c.finer) {
      EXPECT_EQ((o & (RubberBandStretcher::OptionTransientsMixed | RubberBandStretcher::OptionTransientsSmooth)) == 0,
                c.crisp);
    }
  }
  EXPECT_TRUE(ElastiqueModeFor(proc_mode_kSoloSpeechMode).EngineOptions & RubberBandStretcher::OptionFormantPreserved);
  EXPECT_EQ(ElastiqueModeFor(9).Mode, 0);
}

TEST(TimeStretchEngine, RefusesBadArguments) {
  TElastiqueHandle h = reinterpret_cast<TElastiqueHandle>(1);
  EXPECT_EQ(elastiqueProCreateInstance(&h, 0, 2, 44100.0f, 0), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(elastiqueProCreateInstance(&h, 1025, 2, 44100.0f, 0), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProCreateInstance(&h, 512, 3, 44100.0f, 0), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProCreateInstance(&h, 512, 1, 0.0f, 0), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProCreateInstance(&h, 512, 1, NAN, 0), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProCreateInstance(nullptr, 512, 1, 44100.0f, 0), ELASTIQUE_ERR_FAILED);

  float pitch = 1.0f;
  float* none[2] = {nullptr, nullptr};
  EXPECT_EQ(elastiqueProSetStretchPitchQFactor(nullptr, 1.0f, &pitch, 1), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProGetFramesNeededOpt(nullptr, 300), 300);
  EXPECT_EQ(elastiqueProProcessData(nullptr, nullptr, 0, none), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProFlushBuffer(nullptr, none), 0);
  EXPECT_EQ(elastiqueProReset(nullptr), ELASTIQUE_ERR_FAILED);

  ASSERT_EQ(elastiqueProCreateInstance(&h, 256, 2, 44100.0f, 0), ELASTIQUE_ERR_NO_ERR);
  std::vector<float> buf(256);
  float* one[2] = {buf.data(), nullptr};  // stereo instance, one channel given
  EXPECT_EQ(elastiqueProProcessData(h, one, 0, one), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProSetStretchPitchQFactor(h, NAN, &pitch, 1), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProSetStretchPitchQFactor(h, 0.0f, &pitch, 1), ELASTIQUE_ERR_FAILED);
  elastiqueProDestroyInstance(&h);
}

// An offline run studies exactly the stream announced and then processes the
// same frames; calls out of that order, or of the other kind of instance, are
// refused without disturbing the run, whose output is the stretched length.
TEST(TimeStretchEngine, OfflineRunsKeepTheirOrderAndGiveTheExactLength) {
  TElastiqueHandle h = reinterpret_cast<TElastiqueHandle>(1);
  EXPECT_EQ(elastiqueProCreateOfflineInstance(&h, 3, 44100.0f, 2, 1.5, 1.0, 100), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(elastiqueProCreateOfflineInstance(&h, 2, 44100.0f, 2, 0.0, 1.0, 100), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProCreateOfflineInstance(&h, 2, 44100.0f, 2, 1.5, NAN, 100), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProCreateOfflineInstance(&h, 2, 44100.0f, 2, 1.5, 1.0, -1), ELASTIQUE_ERR_FAILED);

  constexpr int kFrames = 20000;
  const std::vector<float> left = Tone(kFrames, 440.0), right = Tone(kFrames, 660.0);
  ASSERT_EQ(elastiqueProCreateOfflineInstance(&h, 2, float(kRate), 2, 1.5, 1.0, kFrames), ELASTIQUE_ERR_NO_ERR);
  const float* in[2] = {left.data(), right.data()};
  const float* one[2] = {left.data(), nullptr};
  std::vector<float> o0(4096), o1(4096);
  float* out[2] = {o0.data(), o1.data()};
  int32_t got = -1;
  float pitch = 1.0f;
  // The block calls refuse an offline instance.
  EXPECT_EQ(elastiqueProProcessData(h, in, 100, out), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProSetStretchPitchQFactor(h, 2.0f, &pitch, 1), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProFlushBuffer(h, out), 0);
  // Processing before the study, a channel missing, more than announced, a
  // study ended short.
  EXPECT_EQ(elastiqueProProcessOffline(h, in, 100, false), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProStudyOffline(h, one, 100, false), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProStudyOffline(h, in, kFrames + 1, false), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProStudyOffline(h, in, kFrames - 1, true), ELASTIQUE_ERR_FAILED);
  ASSERT_EQ(elastiqueProStudyOffline(h, in, kFrames, true), ELASTIQUE_ERR_NO_ERR);
  EXPECT_EQ(elastiqueProStudyOffline(h, in, 0, true), ELASTIQUE_ERR_FAILED) << "studied twice";
  // Processed in uneven blocks, the output taken as it comes.
  std::vector<float> heard;
  int32_t pos = 0;
  for (int32_t n : {1, 999, 7000, 4096, 7904 - 1}) {
    const float* at[2] = {left.data() + pos, right.data() + pos};
    ASSERT_EQ(elastiqueProProcessOffline(h, at, n, false), ELASTIQUE_ERR_NO_ERR);
    pos += n;
    do {
      ASSERT_EQ(elastiqueProRetrieveOffline(h, out, 4096, &got), ELASTIQUE_ERR_NO_ERR);
      heard.insert(heard.end(), o0.begin(), o0.begin() + got);
    } while (got > 0);
  }
  EXPECT_EQ(elastiqueProProcessOffline(h, in, 2, true), ELASTIQUE_ERR_FAILED) << "beyond the stream";
  const float* last[2] = {left.data() + pos, right.data() + pos};
  ASSERT_EQ(elastiqueProProcessOffline(h, last, kFrames - pos, true), ELASTIQUE_ERR_NO_ERR);
  // After the last block each call waits for the engine; none left is the end.
  for (;;) {
    ASSERT_EQ(elastiqueProRetrieveOffline(h, out, 4096, &got), ELASTIQUE_ERR_NO_ERR);
    if (got == 0) break;
    heard.insert(heard.end(), o0.begin(), o0.begin() + got);
  }
  EXPECT_EQ(heard.size(), size_t(kFrames * 3 / 2));
  // The tone is there from the first frames to the last (start delay removed,
  // the end not cut).
  auto rms = [&](size_t from, size_t n) {
    double sum = 0;
    for (size_t i = from; i < from + n; ++i) sum += double(heard[i]) * heard[i];
    return std::sqrt(sum / double(n));
  };
  EXPECT_GT(rms(0, 2000), 0.2);
  EXPECT_GT(rms(heard.size() - 2000, 2000), 0.2);
  elastiqueProDestroyInstance(&h);

  // The offline calls refuse a real-time instance.
  ASSERT_EQ(elastiqueProCreateInstance(&h, 256, 2, 44100.0f, 2), ELASTIQUE_ERR_NO_ERR);
  EXPECT_EQ(elastiqueProStudyOffline(h, in, 100, true), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProProcessOffline(h, in, 100, true), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(elastiqueProRetrieveOffline(h, out, 100, &got), ELASTIQUE_ERR_FAILED);
  elastiqueProDestroyInstance(&h);
}

// Every block given what the engine asked for comes back whole, and the
// stream's length is the input's times the ratio.
TEST(TimeStretchEngine, FixedBlocksAndExactStreamLength) {
  const auto src = Tone(kRate * 2, 440.0);
  for (int mode : {0, 2, 5}) {
    for (double ratio : {0.5, 0.8, 1.0, 1.25, 2.0}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " ratio " << ratio);
      const auto r = Stream(mode, ratio, 1.0, src);
      EXPECT_EQ(r.refused, 0);
      EXPECT_NEAR(double(r.out.size()), std::round(src.size() * ratio), 1.0);
    }
  }
}

// Changing ratio and pitch in mid-stream keeps the blocks coming, and a reset
// starts a stream that matches a new instance's.
TEST(TimeStretchEngine, RatioChangesKeepHistoryAndResetRestarts) {
  const auto src = Tone(kRate, 330.0);
  auto run = [&](TElastiqueHandle h, bool change) {
    std::vector<float> out, o0(kBlock), o1(kBlock);
    float* outs[2] = {o0.data(), o1.data()};
    size_t pos = 0;
    int refused = 0, blocks = 0;
    while (pos < src.size()) {
      if (change && blocks == 20) {
        const float p = 1.2f;
        elastiqueProSetStretchPitchQFactor(h, 0.7f, &p, 1);
      }
      const size_t n = std::min(size_t(elastiqueProGetFramesNeededOpt(h, kBlock)), src.size() - pos);
      const float* ins[2] = {src.data() + pos, src.data() + pos};
      if (elastiqueProProcessData(h, ins, int32_t(n), outs) == ELASTIQUE_ERR_NO_ERR) {
        out.insert(out.end(), o0.begin(), o0.end());
        ++blocks;
      } else if (pos + n < src.size()) {
        ++refused;
      }
      pos += n;
    }
    EXPECT_EQ(refused, 0);
    return out;
  };
  TElastiqueHandle a = nullptr, b = nullptr;
  const float one = 1.0f;
  ASSERT_EQ(elastiqueProCreateInstance(&a, kBlock, 2, float(kRate), 2), ELASTIQUE_ERR_NO_ERR);
  ASSERT_EQ(elastiqueProCreateInstance(&b, kBlock, 2, float(kRate), 2), ELASTIQUE_ERR_NO_ERR);
  elastiqueProSetStretchPitchQFactor(a, 1.5f, &one, 1);
  elastiqueProSetStretchPitchQFactor(b, 1.5f, &one, 1);
  run(a, true);
  elastiqueProSetStretchPitchQFactor(a, 1.5f, &one, 1);
  EXPECT_EQ(elastiqueProReset(a), ELASTIQUE_ERR_NO_ERR);
  const auto again = run(a, false);
  const auto fresh = run(b, false);
  ASSERT_GT(fresh.size(), size_t(kRate));
  ASSERT_GE(again.size(), fresh.size() - kBlock);
  double maxDiff = 0;
  for (size_t i = 0; i < std::min(again.size(), fresh.size()); ++i) maxDiff = std::max(maxDiff, double(std::fabs(again[i] - fresh[i])));
  EXPECT_LT(maxDiff, 1e-4);
  elastiqueProDestroyInstance(&a);
  elastiqueProDestroyInstance(&b);
}

// A tone with a click every half second, the same file the outside tool reads.
std::vector<float> ToneAndClicks(std::vector<size_t>& clickAt) {
  auto v = test::SineWave(size_t(kRate) * 4, 440.0, kRate, 0.1);
  for (size_t at = kRate / 4; at + 200 < v.size(); at += kRate / 2) {
    clickAt.push_back(at);
    for (size_t i = 0; i < 88; ++i)
      v[at + i] += float(0.8 * std::sin(M_PI * double(i) / 88.0) * std::sin(2.0 * M_PI * 3000.0 * double(i) / kRate));
  }
  return v;
}

std::vector<float> RunTool(const std::string& dir, const std::string& engine, double ratio, double semitones) {
  const std::string in = dir + "in.wav", out = dir + "out.wav";
  const std::string cmd = "rubberband -q " + engine + " -t " + std::to_string(ratio) + " -p " +
                          std::to_string(semitones) + " '" + in + "' '" + out + "' >/dev/null 2>&1";
  std::remove(out.c_str());
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd << " (the rubberband tool comes with scripts/setup)";
  return test::ReadWavChannel0(out);
}

// Stretched lengths agree with the outside tool's within one block plus
// 0.1%, and every click comes out within 10 ms of where the tool puts it
// when it runs the same engine in real time (the faster engine places
// transients differently when it may study the whole file first; the finer
// one agrees with both).
TEST(TimeStretchEngine, AgreesWithTheRubberbandTool) {
  std::vector<size_t> clicks;
  const auto src = ToneAndClicks(clicks);
  const std::string dir = test::MakeTempDir("rb");
  ASSERT_TRUE(test::WriteFloatWav(dir + "in.wav", src, kRate));
  struct Engine {
    int mode;
    const char* tool;
  } engines[] = {{proc_mode_kProDefaultMode, "--fine"}, {proc_mode_kEfficientTransientMode, "--fast"}};
  for (const auto& e : engines) {
    for (double ratio : {0.5, 0.8, 1.25, 2.0}) {
      SCOPED_TRACE(testing::Message() << "mode " << e.mode << " ratio " << ratio);
      const auto ours = Stream(e.mode, ratio, 1.0, src);
      const auto tool = RunTool(dir, e.tool, ratio, 0.0);
      const auto toolRealTime = RunTool(dir, std::string(e.tool) + " --realtime", ratio, 0.0);
      ASSERT_FALSE(tool.empty());
      ASSERT_FALSE(toolRealTime.empty());
      EXPECT_EQ(ours.refused, 0);
      EXPECT_NEAR(double(ours.out.size()), double(tool.size()), kBlock + 0.001 * double(tool.size()));
      const size_t span = size_t(0.06 * kRate);
      for (size_t at : clicks) {
        const size_t expect = size_t(double(at) * ratio);
        const size_t lo = expect > span ? expect - span : 0;
        const double a = double(test::OnsetIn(ours.out, lo, expect + span));
        const double b = double(test::OnsetIn(toolRealTime, lo, expect + span));
        EXPECT_NEAR(a, b, 0.010 * kRate) << "click at " << at;
      }
    }
  }
}

// A shift of +-700 cents keeps the length and moves a 440 Hz tone by 700
// cents within 5 cents.
TEST(TimeStretchEngine, PitchShiftMovesTheToneAndKeepsTheLength) {
  const auto src = test::SineWave(size_t(kRate) * 2, 440.0, kRate, 0.5);
  for (int cents : {700, -700}) {
    SCOPED_TRACE(cents);
    const auto r = Stream(proc_mode_kProDefaultMode, 1.0, std::pow(2.0, cents / 1200.0), src);
    EXPECT_EQ(r.refused, 0);
    EXPECT_NEAR(double(r.out.size()), double(src.size()), 1.0);
    const double hz = test::ToneFrequency(r.out, kRate / 2, 32768, kRate);
    EXPECT_NEAR(1200.0 * std::log2(hz / 440.0), double(cents), 5.0);
  }
}

}  // namespace
}  // namespace vx
