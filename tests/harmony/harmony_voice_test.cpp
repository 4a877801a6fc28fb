/*
 * Runs the pitch shifter alone and then a whole harmony voice on a steady five-harmonic tone, and
 * checks their output and internal state. Input and output are collected sample by sample, so
 * tests can compare the two with a delay search or by counting zero crossings. Units are connected
 * through pointers, so each block is written into the shared input array before Process is called
 * and the output array is copied straight after. Measurements start thousands of samples in, past
 * the start-up and the fade-in.
 */
#include "harmony/harmony_voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "harmony/component_base.h"
#include "harmony/pitch_shifter.h"

namespace vx {
namespace {

constexpr double kVoicePi = std::numbers::pi;

// Harmonics are weighted 1/h, which keeps the sum positive in the first half of each period and
// negative in the second. That gives one rising zero crossing per period, which RisingCrossings
// relies on to measure pitch. The absolute sample index n keeps the phase continuous from block to
// block.
double Tone(double freq, int64_t n) {
  double s = 0;
  for (int h = 1; h <= 5; ++h) s += std::sin(2 * kVoicePi * h * freq * n / 44100.0) / h;
  return 0.3 * s;
}

int RisingCrossings(const std::vector<double>& y, size_t from, size_t to) {
  // The function returns a value, so a fatal ASSERT cannot be used here. The expectation records
  // the failure and the clamp below then keeps the loop inside the vector.
  EXPECT_LE(to, y.size());
  if (to > y.size()) to = y.size();
  int count = 0;
  // A sample of exactly zero counts as already risen, so a crossing that lands on zero is counted
  // once.
  for (size_t n = from + 1; n < to; ++n) count += y[n - 1] < 0 && y[n] >= 0;
  return count;
}

// Best match of y against x delayed by lag, searched around the latency.
int BestLag(const std::vector<double>& x, const std::vector<double>& y, size_t from, size_t to, double* relError) {
  int best = 0;
  double bestErr = 1e300, energy = 0;
  for (size_t n = from; n < to; ++n) energy += x[n] * x[n];
  // from must be at least 839, the largest lag tried, or the index n - lag would wrap below zero.
  // Callers start at 8000 or later.
  for (int lag = 700; lag < 840; ++lag) {
    double e = 0;
    for (size_t n = from; n < to; ++n) e += (y[n] - x[n - lag]) * (y[n] - x[n - lag]);
    if (e < bestErr) {
      bestErr = e;
      best = lag;
    }
  }
  *relError = bestErr / energy;
  // The error is the residual energy divided by the input energy over the same window, so it does
  // not depend on level. A limit of 1e-6 means the residual is 60 dB below the input.
  return best;
}

TEST(HarmonyPitchShifter, WindowWeightsAtPhaseEnds) {
  rpl_PitchShifter* s = rpl_PitchShifterNew(32);
  ASSERT_NE(s, nullptr);
  EXPECT_DOUBLE_EQ(rpl_PitchShifterWindow(s, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(rpl_PitchShifterWindow(s, 1.0), 1.0);
  EXPECT_NEAR(rpl_PitchShifterWindow(s, 2.0), 0.0, 1e-15);
  // Weights one phase unit apart add up to 1, so two overlapping grains at that distance keep a
  // constant gain.
  EXPECT_NEAR(rpl_PitchShifterWindow(s, 0.5) + rpl_PitchShifterWindow(s, 1.5), 1.0, 1e-12);
  rpl_PitchShifterFree(s);
}

// The shifter alone, fed a tone with its period.
struct ShifterRun {
  std::vector<double> in, out;
  // Holds one entry per block, while in and out grow by 32 samples per block.
  std::vector<int> triggersPerBlock;
};

// The ratio is the output period over the input period, so 0.5 is an octave up. The default 800
// blocks give 25,600 samples, enough for the windows that end at 24,000.
ShifterRun RunShifter(double ratio, int32_t voicing, double freq = 220, int blocks = 800) {
  rpl_PitchShifter* s = rpl_PitchShifterNew(32);
  double input[32], output[32], aux[2] = {ratio, 0.0}, delay = 0, formant = 1, periodMs = 1000 / freq;
  rpl_PitchShifterSetInputPointer(s, input, nullptr);
  rpl_PitchShifterSetOutputPointer(s, output);
  rpl_PitchShifterSetPitchPointer(s, &periodMs);
  rpl_PitchShifterSetVoicingPointer(s, &voicing);
  rpl_PitchShifterSetAuxPointer(s, aux);
  rpl_PitchShifterSetDelayPointer(s, &delay);
  rpl_PitchShifterSetFormantPointer(s, &formant);
  ShifterRun run;
  // Kept across blocks so that a grain whose peak falls on a block boundary is still counted, and
  // counted once.
  double lastPhase[2] = {0, 0};
  for (int b = 0; b < blocks; ++b) {
    for (int i = 0; i < 32; ++i) run.in.push_back(input[i] = Tone(freq, b * 32 + i));
    EXPECT_EQ(rpl_PitchShifterProcess(s), 0);
    // Every grain passes its window's peak (phase 1) once.
    int starts = 0;
    for (int f = 0; f < 2; ++f)
      for (int i = 0; i < 32; ++i) {
        const double phase = s->Phases[f][i];
        // Only the upward passage through 1 counts; the fall back to a low phase when a new grain
        // begins does not.
        starts += lastPhase[f] < 1.0 && phase >= 1.0;
        lastPhase[f] = phase;
      }
    run.triggersPerBlock.push_back(starts);
    run.out.insert(run.out.end(), output, output + 32);
  }
  rpl_PitchShifterFree(s);
  return run;
}

TEST(HarmonyPitchShifter, RatioOneReproducesInputDelayedByLatency) {
  // Both the unvoiced (1) and the voiced (2) path must be transparent when nothing is shifted.
  for (int32_t voicing : {1, 2}) {
    const ShifterRun run = RunShifter(1.0, voicing);
    double err = 0;
    const int lag = BestLag(run.in, run.out, 10000, 24000, &err);
    // 768 samples of latency; the grain's first sample is read one sample further back.
    EXPECT_NEAR(lag, 768, 1) << voicing;
    EXPECT_LT(err, 1e-6) << voicing;
  }
}

TEST(HarmonyPitchShifter, OctaveUpDoublesThePitchAndHalvesTheGrainSpacing) {
  const ShifterRun unshifted = RunShifter(1.0, 2);
  const ShifterRun up = RunShifter(0.5, 2);
  const int base = RisingCrossings(unshifted.out, 10000, 24000);
  // The window of 14,000 samples holds about 70 periods of 200.45 samples, so about 140 crossings
  // are expected an octave up. The tolerance covers periods cut at the window's edges.
  EXPECT_NEAR(RisingCrossings(up.out, 10000, 24000), 2 * base, 2);
  int grainsUp = 0, grains = 0;
  for (size_t b = 400; b < 700; ++b) {
    grainsUp += up.triggersPerBlock[b];
    grains += unshifted.triggersPerBlock[b];
  }
  // 300 blocks of 32 samples: one grain per period (200.45 samples), two per period an octave up.
  EXPECT_NEAR(grains, 300 * 32 / 200.45, 2);
  EXPECT_NEAR(grainsUp, 2 * 300 * 32 / 200.45, 3);
}

TEST(HarmonyPitchShifter, UnvoicedGrainsUseTheDefaultPeriod) {
  const ShifterRun run = RunShifter(0.5, 1);  // unvoiced: no shifting, 64-sample grains
  int grains = 0;
  for (size_t b = 400; b < 700; ++b) grains += run.triggersPerBlock[b];
  // 300 blocks are 9,600 samples, which makes 150 grains of 64 samples. The ratio of 0.5 passed in
  // has no effect on this count.
  EXPECT_NEAR(grains, 300 * 32 / 64.0, 2);
  // The input window is moved back by the 768-sample latency so that both counts cover the same
  // stretch of the tone.
  EXPECT_EQ(RisingCrossings(run.out, 10000, 24000), RisingCrossings(run.in, 10000 - 768, 24000 - 768));
}

// A voice as the engine wires it, singing along a steady tone.
class HarmonyVoiceTest : public ::testing::Test {
 protected:
  // The voice is given the addresses of the fixture's members, so a test changes a parameter by
  // assigning the member, and the next Sing call runs with it.
  void SetUp() override {
    v = rpl_HarmonyVoiceNew();
    ASSERT_NE(v, nullptr) << rpl_ErrorText();
    ASSERT_EQ(rpl_HarmonyVoiceSetAudioInputPointer(v, input, 32), 0);
    rpl_HarmonyVoiceSetPitchPointer(v, &periodMs);
    rpl_HarmonyVoiceSetVoicingPointer(v, &voicing);
    rpl_HarmonyVoiceSetTargetNotePointer(v, &target);
    rpl_HarmonyVoiceSetActivePointer(v, &active);
    rpl_HarmonyVoiceSetFormantPointer(v, &formant);
    rpl_HarmonyVoiceSetHumanizePointer(v, &humanize);
    rpl_HarmonyVoiceSetDetunePointer(v, &detune);
    rpl_HarmonyVoiceSetTimingSpreadPointer(v, &spread);
    rpl_HarmonyVoiceSetTranspositionPointer(v, &transpose);
    rpl_HarmonyVoiceSetPortamentoPointer(v, &portamento);
    rpl_HarmonyVoiceSetOutputPointer(v, output);
    rpl_HarmonyVoiceSetStylePointer(v, &style);
    // A fixed seed, so each test starts the voice's random values from the same point.
    rpl_HarmonyVoiceSetSeed(v, 0.722);
  }
  void TearDown() override { rpl_HarmonyVoiceFree(v); }
  void Sing(int blocks) {
    // block is a member and keeps counting over several Sing calls, so the tone continues without
    // a phase jump and in and out stay aligned.
    for (int b = 0; b < blocks; ++b, ++block) {
      for (int i = 0; i < 32; ++i) in.push_back(input[i] = Tone(freq, block * 32 + i));
      ASSERT_EQ(rpl_HarmonyVoiceProcess(v), 0);
      out.insert(out.end(), output, output + 32);
    }
  }
  rpl_HarmonyVoice* v = nullptr;
  double freq = 220;
  double input[32] = {}, output[32] = {};
  double periodMs = 1000 / 220.0;
  int32_t voicing = 2;
  // Works out to 57 for 220 Hz. With this target the shift is zero, and tests add semitones to it.
  double target = 69 - 12 * std::log2(440 / 220.0);  // the sung note
  int32_t active = 1;
  double formant = 1, humanize = 0, detune = 0, spread = 0, transpose = 0, portamento = 10;
  int32_t style = 0;
  int64_t block = 0;
  std::vector<double> in, out;
};

TEST_F(HarmonyVoiceTest, UnisonComesBackDelayedByLatencyAfterFadeIn) {
  Sing(600);
  EXPECT_NEAR(v->Envelope, 1.0, 1e-12);
  EXPECT_NEAR(v->Shift, 0.0, 1e-9);
  EXPECT_EQ(v->RandomDelay, 0.0);  // no timing spread
  double err = 0;
  EXPECT_NEAR(BestLag(in, out, 8000, 19000, &err), 768, 1);
  EXPECT_LT(err, 1e-6);
}

TEST_F(HarmonyVoiceTest, FadeInTakesFiftyEightMilliseconds) {
  // One block lasts 0.7256 ms, so each adds about 0.0125 to the envelope.
  Sing(1);
  EXPECT_NEAR(v->Envelope, 32 / 44100.0 * 1000 / 58, 1e-12);
  Sing(78);
  // After 79 blocks the fade has run 57.3 of its 58 ms, an envelope of about 0.988.
  EXPECT_LT(v->Envelope, 1.0);
  Sing(2);
  // 81 blocks last 58.8 ms, which would give about 1.013. The exact comparison checks that the
  // envelope stops at 1.
  EXPECT_EQ(v->Envelope, 1.0);
}

TEST_F(HarmonyVoiceTest, OctaveUpDoublesTheMeasuredPitch) {
  target += 12;
  Sing(800);
  EXPECT_NEAR(v->Shift, 12.0, 1e-9);
  EXPECT_NEAR(v->Ratio, 0.5, 1e-12);
  const int base = RisingCrossings(in, 10000, 22000);
  EXPECT_NEAR(RisingCrossings(out, 10000 + 768, 22000 + 768), 2 * base, 3);
}

TEST_F(HarmonyVoiceTest, LargeShiftsFoldAndRatioIsClamped) {
  transpose = 30;
  Sing(8);
  // 30 semitones are folded down by one octave to 18.
  EXPECT_NEAR(v->Shift, 18.0, 1e-9);
  transpose = 36.5;
  Sing(8);
  // 36.5 folds to 24.5, so the shift may still exceed two octaves. Its ratio would be
  // 2^(-24.5/12), about 0.243, and is held at 0.25.
  EXPECT_NEAR(v->Shift, 24.5, 1e-9);
  EXPECT_EQ(v->Ratio, 0.25);
}

TEST_F(HarmonyVoiceTest, StyleOutsideTableLeavesCurrentStyle) {
  style = 3;
  Sing(8);
  EXPECT_EQ(v->CurrentStyle, 3);
  // Comes from the table entry of style 3. It is unrelated to the style number 39 tried next,
  // which lies outside the table.
  EXPECT_EQ(v->VibratoStyle, 39);
  style = 39;
  Sing(8);
  EXPECT_EQ(v->CurrentStyle, 3);
  style = -1;
  Sing(8);
  EXPECT_EQ(v->CurrentStyle, 3);
}

TEST(HarmonyVoiceSetters, RefuseBadValues) {
  rpl_HarmonyVoice* v = rpl_HarmonyVoiceNew();
  EXPECT_NE(rpl_HarmonyVoiceSetSeed(v, 1.5), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_HarmonyVoiceSetSeed: Seed must be between 0 and 1");
  EXPECT_NE(rpl_HarmonyVoiceSetTimingDecoupleType(v, 4), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_HarmonyVoiceSetTimingDecoupleType: Timing decouple type in invalid");
  EXPECT_NE(rpl_HarmonyVoiceSetTimingDecoupleType(v, -1), 0);
  EXPECT_EQ(rpl_HarmonyVoiceSetTimingDecoupleType(v, 3), 0);
  // The accepted types end at 3, and choosing one also sets the decimation of the voice's random
  // source.
  EXPECT_EQ(v->Random->DecimationFactor, 30);
  double buffer[32];
  EXPECT_NE(rpl_HarmonyVoiceSetAudioInputPointer(v, buffer, 0), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_HarmonyVoiceSetAudioInputPointer: Audio Input length must be >= 1");
  EXPECT_NE(rpl_HarmonyVoiceSetPitchInterval(v, 0), 0);
  rpl_HarmonyVoiceFree(v);
}

// SampleTime is in milliseconds: interval times block length times 1000 over the rate. It goes
// from 5.805 to 2.902 to 2.667 here, so each setter must recompute it from the values the other
// setters left behind.
TEST(HarmonyVoiceSetters, SampleTimeFollowsIntervalLengthAndRate) {
  rpl_HarmonyVoice* v = rpl_HarmonyVoiceNew();
  double buffer[32];
  rpl_HarmonyVoiceSetAudioInputPointer(v, buffer, 32);
  EXPECT_NEAR(v->PitchFx->SampleTime, 8 * 32 / 44100.0 * 1000, 1e-12);
  rpl_HarmonyVoiceSetPitchInterval(v, 4);
  EXPECT_NEAR(v->PitchFx->SampleTime, 4 * 32 / 44100.0 * 1000, 1e-12);
  rpl_HarmonyVoiceSetSampleRate(v, 48000);
  EXPECT_NEAR(v->PitchFx->SampleTime, 4 * 32 / 48000.0 * 1000, 1e-12);
  rpl_HarmonyVoiceFree(v);
}

}  // namespace
}  // namespace vx
