#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harmony/component_base.h"
#include "harmony/expression.h"
#include "harmony/pitch_fx.h"

namespace vx {
namespace {

constexpr double kStep = 256 * 1000.0 / 44100;  // one control step, 5.805 ms

TEST(HarmonyStability, StableAfterThirteenQuietSteps) {
  rpl_StabilityDetector* s = rpl_StabilityDetectorNew();
  double note = 60;
  int32_t voiced = 1, stable = -1;
  rpl_StabilityDetectorSetInputNotePointer(s, &note);
  rpl_StabilityDetectorSetVoicedPointer(s, &voiced);
  rpl_StabilityDetectorSetStablePointer(s, &stable);
  rpl_StabilityDetectorProcess(s);  // no interval yet: refused, not counted
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_StabilityDetectorProcess: Cannot process stability detector because the interval was not initialized "
            "via a setup call.");
  EXPECT_EQ(s->StepCount, 0);
  ASSERT_EQ(rpl_StabilityDetectorSetInterval(s, kStep), 0);
  for (int i = 0; i < 40; ++i) rpl_StabilityDetectorProcess(s);
  ASSERT_EQ(stable, 1);
  // A 3-semitone jump: the filtered difference passes 0.3 two to six steps later.
  note = 63;
  std::vector<int> flags;
  for (int i = 0; i < 25; ++i) {
    rpl_StabilityDetectorProcess(s);
    flags.push_back(stable);
  }
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 1);
  EXPECT_EQ(flags[2], 0);
  EXPECT_EQ(flags[6], 0);   // the last loud step
  EXPECT_EQ(flags[18], 0);  // 12 quiet steps after it
  EXPECT_EQ(flags[19], 1);  // the 13th
  voiced = 0;
  rpl_StabilityDetectorProcess(s);
  EXPECT_EQ(stable, 0);
  rpl_StabilityDetectorFree(s);
}

class VibratoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    v = rpl_vibratoNew();
    rpl_vibratoSetAmountPointer(v, &amount);
    rpl_vibratoSetGatePointer(v, &gate);
    rpl_vibratoSetOutputPointers(v, &pitch, &gain);
    rpl_vibratoSetVibratoInterval(v, kStep);
  }
  void TearDown() override { rpl_vibratoFree(v); }
  rpl_vibrato* v = nullptr;
  double amount = 1.0, pitch = 0, gain = 0;
  int32_t gate = 1;
};

TEST_F(VibratoTest, DefaultStyleIsSilent) {
  EXPECT_EQ(v->StyleIndex, 47);
  for (int i = 0; i < 400; ++i) {
    rpl_vibratoProcess(v);
    ASSERT_EQ(pitch, 0.0);
    ASSERT_EQ(gain, 0.0);
  }
}

TEST_F(VibratoTest, StyleZeroWaitsForOnsetThenSwingsAtItsRate) {
  ASSERT_EQ(rpl_vibratoSetStyle(v, 0), 0);
  std::vector<double> p;
  for (int i = 0; i < 600; ++i) {
    rpl_vibratoProcess(v);
    p.push_back(pitch);
  }
  // Onset delay 281.25 ms: nothing for the first 48 steps.
  for (int i = 0; i < 48; ++i) EXPECT_EQ(p[i], 0.0) << i;
  // After the attack: period 180.9..183.2 ms (31 steps), depth within 0.28..0.42 semitones.
  int crossings = 0;
  double peak = 0;
  for (int i = 200; i < 600; ++i) {
    crossings += p[i - 1] < 0 && p[i] >= 0;
    peak = std::max(peak, std::fabs(p[i]));
  }
  const double periodSteps = 400.0 / crossings;
  EXPECT_NEAR(periodSteps * kStep, 182, 8);
  EXPECT_GT(peak, 0.2);
  EXPECT_LT(peak, 0.43 * 1.11);  // depth plus its offset
  // Closing the gate fades the vibrato out within the fade time (104.5 ms, 18 steps).
  gate = 0;
  for (int i = 0; i < 19; ++i) rpl_vibratoProcess(v);
  EXPECT_EQ(v->Params->Ramp, 0.0);
  rpl_vibratoProcess(v);
  EXPECT_EQ(v->State, 0);
}

TEST_F(VibratoTest, StyleIndexOutsideTableRefused) {
  EXPECT_NE(rpl_vibratoSetStyle(v, 51), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_vibratoSetStyle: Invalid style index.");
  EXPECT_EQ(v->StyleIndex, 47);
  EXPECT_NE(rpl_VibratoSetSeed(v, 1.2), 0);
}

TEST(HarmonyScoop, DecayShapeStartsBelowAndFollowsItsTimeConstant) {
  rpl_scoop* s = rpl_scoopNew();
  double amount = 1.0, pitch = 0;
  int32_t voiced = 0, active = 0;
  rpl_scoopSetAmountPointer(s, &amount);
  rpl_scoopSetVoicedPointer(s, &voiced);
  rpl_scoopSetOutputPointers(s, &pitch, &active);
  rpl_scoopSetScoopInterval(s, kStep);
  ASSERT_EQ(rpl_scoopSetStyle(s, 4), 0);  // decay, gain -4..-1, 150..300 ms
  rpl_scoopProcess(s);
  voiced = 1;  // a phrase starts after a long silence
  std::vector<double> p;
  for (int i = 0; i < 80; ++i) {
    rpl_scoopProcess(s);
    p.push_back(pitch);
  }
  EXPECT_GE(s->Gain, -4.0);
  EXPECT_LE(s->Gain, -1.0);
  EXPECT_DOUBLE_EQ(p[0], s->Gain);  // exp(0): the full gain below the note
  const double expected = std::exp(-5 * kStep / s->Duration);
  EXPECT_NEAR(p[2] / p[1], expected, 1e-9);
  EXPECT_NEAR(p[5] / p[4], expected, 1e-9);
  const int steps = static_cast<int>(std::ceil(s->Duration / kStep));
  EXPECT_EQ(p[steps + 1], 0.0);  // over once the duration has passed
  EXPECT_EQ(active, 0);
  EXPECT_NE(rpl_scoopSetStyle(s, 11), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_scoopSetStyle: Invalid style index.");
  rpl_scoopFree(s);
}

// The pitch effects chain with its ports in the test's hands.
class PitchFxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = rpl_PitchFxNew();
    ASSERT_NE(p, nullptr);
    rpl_PitchFxSetPeriodPointer(p, &period);
    rpl_PitchFxSetVoicingPointer(p, &voicing);
    rpl_PitchFxSetTargetNotePointer(p, &target);
    rpl_PitchFxSetVoiceActivePointer(p, &active);
    rpl_PitchFxSetHumanizeComplementPointer(p, &complement);
    rpl_PitchFxSetPortamentoPointer(p, &portamento);
    rpl_PitchFxSetShiftPointer(p, &shift);
    rpl_PitchFxSetNoteOnPointer(p, &noteOn);
    ASSERT_EQ(rpl_PitchFxSetSampleTime(p, kStep), 0);
  }
  void TearDown() override { rpl_PitchFxFree(p); }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(rpl_PitchFxProcess(p), 0);
  }
  rpl_PitchFx* p = nullptr;
  double period = 1000 / 220.0;  // note 57
  int32_t voicing = 2;
  double target = 60, complement = 1.0, portamento = 10, shift = 0;
  int32_t active = 1, noteOn = 0;
};

TEST_F(PitchFxTest, ShiftCorrectsTowardTheTarget) {
  Step();
  EXPECT_EQ(noteOn, 1);
  EXPECT_NEAR(shift, 3.0, 1e-9);
  EXPECT_NEAR(p->InputNote, 57.0, 1e-9);
}

TEST_F(PitchFxTest, PortamentoGlidesLargeJumpsAndFollowsSmallOnesAtOnce) {
  Step(3);
  target = 60.3;  // below the 0.4 jump: followed at once
  Step();
  EXPECT_NEAR(shift, 3.3, 1e-9);
  target = 62.3;  // 2 semitones over 10 ms: 1.161 after one step, there after two
  Step();
  EXPECT_NEAR(shift, 3.3 + 2.0 / 10 * kStep, 1e-9);
  EXPECT_EQ(p->GlideFlag, 1);
  Step();
  EXPECT_NEAR(shift, 5.3, 1e-9);
  EXPECT_EQ(p->GlideFlag, 0);
  portamento = 0;  // no glide
  target = 55.3;
  Step();
  EXPECT_NEAR(shift, -1.7, 1e-9);
}

TEST_F(PitchFxTest, NoteHeldAfterMidiEndsWhileSingingAndForHoldTimeAfter) {
  Step(3);
  active = 0;  // the MIDI note ends; the singer goes on: legato keeps the voice
  Step(1000);
  EXPECT_EQ(noteOn, 1);
  EXPECT_NEAR(shift, 3.0, 1e-9);
  voicing = 0;  // the singer stops: the note lasts for the rest of the hold time
  Step();
  EXPECT_EQ(noteOn, 0);  // 862 steps have long passed
  voicing = 2;
  active = 1;
  Step();
  active = 0;
  voicing = 0;
  Step(800);
  EXPECT_EQ(noteOn, 1);  // within 862 steps of the note's end
  Step(70);
  EXPECT_EQ(noteOn, 0);
}

TEST_F(PitchFxTest, CorrectionAmountRisesAtOnceAndFallsSlowly) {
  complement = 1.0;
  Step();
  EXPECT_DOUBLE_EQ(p->CorrectionAmount, 1.0);
  complement = 0.5;  // humanising: the correction amount falls 0.05 per step
  Step();
  EXPECT_NEAR(p->CorrectionAmount, 0.95, 1e-12);
  Step(20);
  EXPECT_NEAR(p->CorrectionAmount, 0.5, 1e-12);
  complement = 1.0;
  Step();
  EXPECT_NEAR(p->CorrectionAmount, 1.0, 1e-12);
  EXPECT_NE(rpl_PitchFxSetRateLimits(p, 1.0, 0.0), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_PitchFxSetRateLimits: CorrRateNeg must be < 0");
}

}  // namespace
}  // namespace vx
