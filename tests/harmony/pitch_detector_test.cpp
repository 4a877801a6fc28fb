/*
 * Checks pitch analysis in three stages: the full front end on tones, vibrato, silence and noise,
 * then the coarse detector alone, then the precise refinement alone. Signals are generated from a
 * running sample index and fed in small frames. New results appear on the first frame and every
 * eighth after it, so tests either look at those frames only or preset an output to an impossible
 * value to see whether it was written. Periods are in samples at 44,100 Hz or in milliseconds,
 * depending on the stage.
 */
#include "harmony/pitch_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "harmony/component_base.h"
#include "harmony/precise_pitch.h"
#include "tests/harmony/pitch_front_end.h"

namespace vx {
namespace {

constexpr double kTau = 2 * std::numbers::pi;

// Feeds `seconds` of a signal through the front end and gathers the outputs
// of the steady part (after the first 0.3 s).
struct AnalysisRun {
  // Voicing is 0 for silence, 1 for unvoiced and 2 or more for voiced. Comparing one of these
  // counts with updates shows that every examined frame was judged the same way.
  int updates = 0, voiced = 0, unvoiced = 0, silent = 0;
  double worstRaw = 0, worstRefined = 0;
};

// expectedPeriod is in samples at 44,100 Hz; zero or less skips the error measurement for signals
// without a pitch. The signal is called once per sample in rising order, which lets the noise
// generator below keep its state between calls.
template <typename Signal>
AnalysisRun Analyse(Signal signal, double expectedPeriod, double seconds = 1.0) {
  test::PitchFrontEnd fe;
  AnalysisRun run;
  const int64_t blocks = static_cast<int64_t>(seconds * 44100 / 32);
  for (int64_t b = 0; b < blocks; ++b) {
    for (int i = 0; i < 32; ++i) fe.input[i] = signal(b * 32 + i);
    EXPECT_EQ(fe.Process(), 0) << rpl_ErrorText();
    // Keeps only blocks that carry a fresh result. One second has 1378 blocks; the first one
    // examined is 416, which gives 121 updates.
    if (b * 32 < 0.3 * 44100 || b % 8 != 0) continue;
    ++run.updates;
    run.voiced += fe.voicing >= 2;
    run.unvoiced += fe.voicing == 1;
    run.silent += fe.voicing == 0;
    if (expectedPeriod > 0) {
      // Errors are relative and the largest is kept, so a single bad update fails the test. The
      // refined period is in milliseconds and is multiplied by 44.1 to compare it in samples.
      run.worstRaw = std::max(run.worstRaw, std::fabs(fe.rawPeriod - expectedPeriod) / expectedPeriod);
      run.worstRefined =
          std::max(run.worstRefined, std::fabs(fe.refinedMs * 44.1 - expectedPeriod) / expectedPeriod);
    }
  }
  return run;
}

TEST(HarmonyPitchAnalysis, VoiceLikeTonesAcrossTheVoiceRangeGiveTheirPeriod) {
  for (double freq : {82.0, 110.0, 147.0, 196.0, 262.0, 349.0, 440.0, 587.0, 784.0, 988.0}) {
    const double period = 44100.0 / freq;
    const AnalysisRun run = Analyse([&](int64_t n) { return test::VoiceSample(freq, n); }, period);
    EXPECT_EQ(run.voiced, run.updates) << freq << " Hz";
    // The detector's period must fall within the refinement's semitone; the
    // refinement then brings it to a fraction of a percent.
    EXPECT_LE(run.worstRaw, 0.04) << freq << " Hz";
    // A limit of 0.2 percent is about 3.5 cents.
    EXPECT_LE(run.worstRefined, 0.002) << freq << " Hz";
  }
}

TEST(HarmonyPitchAnalysis, VibratoIsFollowed) {
  // 220 Hz with a 50-cent vibrato: the refined period stays within the swing.
  test::PitchFrontEnd fe;
  double lo = 1e9, hi = 0;
  for (int64_t b = 0; b < 44100 / 32; ++b) {
    for (int i = 0; i < 32; ++i) fe.input[i] = test::VoiceSample(220, b * 32 + i, 0.3, 50);
    fe.Process();
    // Every block is looked at here, not just every eighth, because repeated values do not change
    // the minimum or maximum.
    if (b * 32 < 0.3 * 44100) continue;
    EXPECT_GE(fe.voicing, 2);
    lo = std::min(lo, fe.refinedMs);
    hi = std::max(hi, fe.refinedMs);
  }
  // 50 cents are a factor of 1.0293. Around 4.545 ms the period may therefore run from about 4.39
  // to 4.70 ms, with the half percent of slack included.
  const double swing = std::pow(2.0, 50 / 1200.0);
  EXPECT_GT(lo, 1000 / 220.0 / swing * 0.995);
  EXPECT_LT(hi, 1000 / 220.0 * swing * 1.005);
  // A swing to one side alone gives a ratio of at most about 1.029. The full swing would give
  // about 1.059.
  EXPECT_GT(hi / lo, swing);  // both ends of the vibrato are reached
}

TEST(HarmonyPitchAnalysis, SineWithWeakHarmonicIsVoicedWithItsPeriod) {
  for (double freq : {262.0, 440.0, 880.0}) {
    const double period = 44100.0 / freq;
    const AnalysisRun run = Analyse(
        [&](int64_t n) {
          const double w = kTau * freq * n / 44100;
          // The second harmonic has a sixth of the fundamental's amplitude, so there is little
          // beyond a pure sine to work with.
          return 0.3 * std::sin(w) + 0.05 * std::sin(2 * w);
        },
        period);
    EXPECT_EQ(run.voiced, run.updates) << freq;
    EXPECT_LE(run.worstRefined, 0.002) << freq;
  }
}

TEST(HarmonyPitchAnalysis, SilenceAndNoiseAreNotVoiced) {
  const AnalysisRun silence = Analyse([](int64_t) { return 0.0; }, 0);
  EXPECT_EQ(silence.silent, silence.updates);
  uint32_t seed = 7;
  const AnalysisRun noise = Analyse(
      [&](int64_t) {
        // The unsigned product wraps at 32 bits, and the fixed seed makes the noise the same on
        // every run.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits are scaled to the range from -1 up to but not including 1.
        return 0.3 * ((seed >> 8) / 8388608.0 - 1.0);
      },
      0);
  EXPECT_EQ(noise.voiced, 0);
  EXPECT_EQ(noise.unvoiced, noise.updates);
  // Quiet signal below -55 dB counts as silence.
  const AnalysisRun quiet = Analyse([](int64_t n) { return 1e-4 * test::VoiceSample(220, n); }, 0);
  // The factor 1e-4 lowers the test voice by 80 dB.
  EXPECT_EQ(quiet.silent, quiet.updates);
}

// The detector alone, as the top component wires it.
class PitchDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d = rpl_SPACE_detectorSetNew();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(rpl_SPACE_detectorSetInputPortPtr(d, frame, 16), 0);
    rpl_SPACE_detectorSetPitchOutput(d, &pitch);
    rpl_SPACE_detectorSetVoicingOutput(d, &voicing);
    // 128 samples are eight frames of 16, which sets the output rhythm the tests below expect.
    ASSERT_EQ(rpl_SPACE_detectorSetPitchInterval(d, 128), 0);
  }
  void TearDown() override { rpl_SPACE_detectorFree(d); }
  // One frame of a harmonic tone at 22,050 Hz.
  int Feed(double freq) {
    // n runs on between calls, so frames at one frequency join without a gap. The status of
    // Process is returned so that tests can also expect a refusal.
    for (int i = 0; i < 16; ++i) {
      const double t = (n++) / 22050.0;
      frame[i] = 0;
      for (int h = 1; h <= 8; ++h) frame[i] += 0.3 * std::sin(kTau * h * freq * t) / h;
    }
    return rpl_SPACE_detectorProcess(d);
  }
  rpl_SPACE_detector* d = nullptr;
  double frame[16] = {};
  double pitch = 0;
  int32_t voicing = 0;
  int64_t n = 0;
};

TEST_F(PitchDetectorTest, OutputsChangeOnCallsOneNineSeventeen) {
  double last = 0;
  for (int call = 1; call <= 40; ++call) {
    // A period or voicing of -1 cannot be a real result, so any other value after the call means
    // that the detector wrote its output.
    pitch = -1;
    voicing = -1;
    ASSERT_EQ(Feed(220), 0);
    const bool written = pitch != -1;
    EXPECT_EQ(written, (call - 1) % 8 == 0) << call;
    EXPECT_EQ(voicing != -1, (call - 1) % 8 == 0) << call;
    if (written) last = pitch;
  }
  // 44100 / 220 = 200.45. The period is counted in samples at 44,100 Hz although the frames arrive
  // at 22,050 Hz.
  EXPECT_NEAR(last, 200.45, 1.5);
}

TEST_F(PitchDetectorTest, OutputClampedToPitchRange) {
  ASSERT_EQ(rpl_SPACE_detectorSetPitchRange(d, 44, 150, 8), 0);
  for (int call = 0; call < 200; ++call) Feed(220);  // period 200.45
  // The true period lies above the maximum of 150 and comes out as exactly 150. With the range
  // moved to 300 to 662 it lies below the minimum and comes out as 300.
  EXPECT_EQ(pitch, 150);
  ASSERT_EQ(rpl_SPACE_detectorSetPitchRange(d, 300, 662, 8), 0);
  for (int call = 0; call < 16; ++call) Feed(220);
  EXPECT_EQ(pitch, 300);
  EXPECT_NE(rpl_SPACE_detectorSetPitchRange(d, 0, 662, 8), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_SPACE_detectorSetPitchRange: Minimum pitch period must be  > 0.");
}

TEST_F(PitchDetectorTest, RefusesFrameLengthsAndIntervalMismatch) {
  EXPECT_NE(rpl_SPACE_detectorSetInputPortPtr(d, frame, 17), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_SPACE_detectorSetInputPortPtr: Input length must be <= RPL_SPACE_DETECTOR_MAX_FRAMELEN.");
  // A refused call must leave the earlier frame length in force.
  EXPECT_EQ(d->FrameLength, 16);
  // An empty frame would divide by zero later; it is refused up front.
  EXPECT_NE(rpl_SPACE_detectorSetInputPortPtr(d, frame, 0), 0);
  EXPECT_EQ(d->FrameLength, 16);
  // The setter accepts 100, and the conflict with the frame length shows up in Process, as 100 /
  // 16 is not a whole number.
  ASSERT_EQ(rpl_SPACE_detectorSetPitchInterval(d, 100), 0);
  pitch = -5;
  EXPECT_NE(Feed(220), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_SPACE_detectorProcess: Pitch interval must be an integer multiple of the input frame size.");
  EXPECT_EQ(pitch, -5);
  // The refusal comes before any state changes: the output keeps its preset value and the frame is
  // not counted.
  EXPECT_EQ(d->FrameCounter, 0);
}

TEST_F(PitchDetectorTest, SubOctaveJumpIsHeldForFiveIntervals) {
  // 400 calls are 50 intervals, enough for the tracker to settle on the higher pitch.
  for (int call = 0; call < 400; ++call) Feed(220);
  ASSERT_NEAR(pitch, 200.45, 1.5);
  // Drop an octave: the raw period doubles; the tracker repairs it as a sub-octave
  // error until the new period has lasted five intervals.
  std::vector<double> outputs;
  // 160 calls give 20 outputs, which leaves room for the hold and the final jump.
  for (int call = 0; call < 160; ++call) {
    pitch = -1;
    Feed(110);
    if (pitch != -1) outputs.push_back(pitch);
  }
  // Counts the leading outputs that still show the old period, stopping at the first that differs.
  int held = 0;
  while (held < static_cast<int>(outputs.size()) && std::fabs(outputs[held] - 200.45) < 2) ++held;
  EXPECT_GE(held, 4);
  EXPECT_LE(held, 10);  // a few intervals while the 29 ms window fills, then five held
  // The new period is 44100 / 110 = 400.9.
  EXPECT_NEAR(outputs.back(), 400.9, 2.5);
}

// ---- precise refinement ----

class PrecisePitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = rpl_PrecisePitchSetNew(32);
    ASSERT_NE(p, nullptr);
    rpl_PrecisePitchSetInputPointer(p, frame);
    rpl_PrecisePitchSetRoughPeriodPointer(p, &rough);
    rpl_PrecisePitchSetVoicingPointer(p, &voicing);
    rpl_PrecisePitchSetOutputPointer(p, &out);
    // The twelfth root of 2, so candidates up to a semitone from the rough period are considered.
    rpl_PrecisePitchSetPitchToler(p, 1.059463);
    rpl_PrecisePitchSetBufferOverlap(p, 1024);
  }
  void TearDown() override { rpl_PrecisePitchFree(p); }
  void FeedSine(double freq, int frames) {
    for (int f = 0; f < frames; ++f) {
      for (int i = 0; i < 32; ++i) frame[i] = 0.5 * std::sin(kTau * freq * (n++) / 44100.0);
      ASSERT_EQ(rpl_PrecisePitchProcess(p), 0);
    }
  }
  rpl_PrecisePitch* p = nullptr;
  double frame[32] = {};
  double rough = 5.0, out = 0;
  int32_t voicing = 2;
  int64_t n = 0;
};

TEST_F(PrecisePitchTest, SinesRefinedFromARoughPeriod) {
  for (double freq : {90.0, 150.0, 220.0, 440.0, 700.0, 990.0}) {
    // A new object for each frequency keeps samples of the previous sine out of the analysis. The
    // fixture's own TearDown frees the last one.
    TearDown();
    SetUp();
    // 3 percent off is well inside the tolerance of about 5.9 percent.
    rough = 1000.0 / freq * 1.03;  // half a semitone off
    FeedSine(freq, 200);
    EXPECT_NEAR(out, 1000.0 / freq, 0.001 * 1000.0 / freq) << freq;
  }
}

TEST_F(PrecisePitchTest, OnlyDistancesStrictlyInsideTheToleranceCount) {
  // Rough 5.0 ms with a semitone: 4.7194 < d < 5.2973.
  rough = 5.0;
  FeedSine(1000.0 / 5.25, 200);
  // 5.25 lies inside the upper bound of 5.2973, while 5.35 in the second half lies just outside
  // it.
  EXPECT_NEAR(out, 5.25, 0.01);
  TearDown();
  SetUp();
  rough = 5.0;
  FeedSine(1000.0 / 5.35, 200);
  EXPECT_EQ(out, 5.0);  // no candidate: the rough period comes back
}

TEST_F(PrecisePitchTest, EngineRunsOnFirstFrameAndEveryEighth) {
  for (int call = 1; call <= 33; ++call) {
    out = -1;
    FeedSine(220, 1);
    // Runs are expected on calls 1, 9, 17, 25 and 33.
    EXPECT_EQ(out != -1, (call - 1) % 8 == 0) << call;
  }
}

TEST_F(PrecisePitchTest, SettersRefuseOutOfRange) {
  EXPECT_NE(rpl_PrecisePitchSetPitchToler(p, 0.9), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_PrecisePitchSetPitchToler: Tolerance must be >= 1");
  // A negative threshold of exactly 0 is refused, so the lower end of the range is not included.
  EXPECT_NE(rpl_PrecisePitchSetThresholds(p, 0.5, 0.0), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_PrecisePitchSetThresholds: Negative threshold must be 0..1");
  EXPECT_NE(rpl_PrecisePitchSetBufferOverlap(p, -1), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_PrecisePitchSetBufferOverlap: iAudioBufferOverlap must be >= 0");
  // 1280 / 48 is not a whole number, whereas the fixture's 32 fits 40 times.
  EXPECT_EQ(rpl_PrecisePitchSetNew(48), nullptr);  // does not divide the 1,280-sample ring
}

}  // namespace
}  // namespace vx
