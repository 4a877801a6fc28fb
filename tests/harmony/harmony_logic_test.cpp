#include "harmony/harmony_logic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "harmony/component_base.h"

namespace vx {
namespace {

class HarmonyLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h = rpl_HarmonyLogicNew();
    ASSERT_NE(h, nullptr);
    rpl_HarmonyLogicSetInputNotePointer(h, &input);
    rpl_HarmonyLogicSetVoicedPointer(h, &voiced);
    rpl_HarmonyLogicSetMidiNotesPointer(h, midi);
    rpl_HarmonyLogicSetMidiVelocitiesPointer(h, velocities);
    rpl_HarmonyLogicSetOutputNotesPointer(h, out);
    rpl_HarmonyLogicSetOutputModePointer(h, &echo);
    rpl_HarmonyLogicSetVoiceOnPointer(h, on);
  }
  void TearDown() override { rpl_HarmonyLogicFree(h); }
  void Run(int blocks = 1) {
    for (int i = 0; i < blocks; ++i) ASSERT_EQ(rpl_HarmonyLogicProcess(h), 0);
  }
  rpl_HarmonyLogic* h = nullptr;
  double input = 60.0;
  int32_t voiced = 1;
  double midi[4] = {};
  int32_t velocities[4] = {};
  double out[4] = {};
  int32_t echo = -1;
  int32_t on[4] = {};
};

TEST_F(HarmonyLogicTest, FixedIntervalsOnNoteSixty) {
  const double voicing[4] = {-5, 0, 4, 7};
  ASSERT_EQ(rpl_HarmonyLogicSetVoicing(h, voicing), 0);
  rpl_HarmonyLogicSetHarmonyMode(h, 2);
  rpl_HarmonyLogicSetOutputMode(h, 1);
  Run();
  EXPECT_DOUBLE_EQ(out[0], 55);
  EXPECT_DOUBLE_EQ(out[1], 60);
  EXPECT_DOUBLE_EQ(out[2], 64);
  EXPECT_DOUBLE_EQ(out[3], 67);
  EXPECT_EQ(echo, 1);
  for (int v : on) EXPECT_EQ(v, 1);
  rpl_HarmonyLogicSetTuningType(h, 1);
  Run();
  EXPECT_NEAR(out[2], 63.8631, 1e-4);  // just major third
  EXPECT_NEAR(out[3], 67.0196, 1e-4);  // just fifth
  EXPECT_NEAR(out[0], 48 + 7.0196, 1e-4);  // a just fifth an octave down
}

TEST_F(HarmonyLogicTest, IntervalsFoldIntoTheLimits) {
  const double voicing[4] = {0, 19, -19, 12};
  rpl_HarmonyLogicSetVoicing(h, voicing);
  rpl_HarmonyLogicSetHarmonyMode(h, 2);
  ASSERT_EQ(rpl_HarmonyLogicSetLimits(h, 24, -12, 12), 0);
  input = 20;  // below the lowest note: unison is raised an octave
  Run();
  EXPECT_DOUBLE_EQ(out[0], 12);
  EXPECT_DOUBLE_EQ(out[1], 7);   // 19 above the upward limit
  EXPECT_DOUBLE_EQ(out[2], 5);   // -19 +12 for the down limit, +12 for the lowest note
  EXPECT_DOUBLE_EQ(out[3], 12);
}

TEST_F(HarmonyLogicTest, MidiNoteModeFollowsHeldNoteAndVelocity) {
  rpl_HarmonyLogicSetHarmonyMode(h, 3);
  midi[0] = 64;
  velocities[0] = 90;
  Run();
  EXPECT_DOUBLE_EQ(out[0], 4);
  EXPECT_EQ(on[0], 90);
  EXPECT_EQ(on[1], 0);
  input = 60.3;  // sung a little sharp: the voice still lands on 64
  Run();
  EXPECT_NEAR(out[0] + input, 64, 1e-12);
  // With a minimum of 1 note, a release keeps the last held notes.
  rpl_HarmonyLogicSetMinimumNotes(h, 1);
  velocities[0] = 0;
  Run();
  EXPECT_NEAR(out[0] + input, 64, 1e-12);
  EXPECT_EQ(on[0], 0);
}

TEST_F(HarmonyLogicTest, ScaleModeSnapsToNearestSemitoneWithHysteresis) {
  rpl_HarmonyLogicSetHarmonyMode(h, 0);
  rpl_HarmonyLogicSetOutputMode(h, 1);
  input = 60.3;
  Run();
  EXPECT_NEAR(out[0], 60, 1e-12);
  input = 60.55;  // past the half but inside the 0.2 margin: stays
  Run();
  EXPECT_NEAR(out[0], 60, 1e-12);
  input = 60.65;
  Run();
  EXPECT_NEAR(out[0], 61, 1e-12);
  input = 60.45;  // back inside the margin: stays up
  Run();
  EXPECT_NEAR(out[0], 61, 1e-12);
}

TEST_F(HarmonyLogicTest, ChordModeStacksChordTonesAroundTheSungNote) {
  rpl_HarmonyLogicSetHarmonyMode(h, 1);
  rpl_HarmonyLogicSetOutputMode(h, 1);
  const double voicing[4] = {-1, 0, 1, 2};
  rpl_HarmonyLogicSetVoicing(h, voicing);
  midi[0] = 48;  // C major
  midi[1] = 52;
  midi[2] = 55;
  velocities[0] = velocities[1] = velocities[2] = 100;
  input = 64.2;  // E, a little sharp
  Run();
  EXPECT_EQ(h->ChordType, 0);
  EXPECT_EQ(h->ChordRoot, 0);
  EXPECT_NEAR(out[0], 60, 1e-9);
  EXPECT_NEAR(out[1], 64, 1e-9);
  EXPECT_NEAR(out[2], 67, 1e-9);
  EXPECT_NEAR(out[3], 72, 1e-9);
  for (int v : on) EXPECT_EQ(v, 1);
  velocities[0] = velocities[1] = velocities[2] = 0;  // no chord: voices off
  Run();
  for (int v : on) EXPECT_EQ(v, 0);
}

TEST(HarmonyChordRecognition, ChordsAndBassRefinement) {
  auto mask = [](std::initializer_list<int> pcs) {
    int m = 0;
    for (int p : pcs) m |= 1 << p;
    return m;
  };
  struct Case {
    int mask, bass, type, root;
  };
  const Case cases[] = {
      {mask({0, 4, 7, 9}), 0, 1, 0},   // C E G A over C: sixth on C
      {mask({0, 4, 7, 9}), 9, 6, 9},   // over A: minor seventh on A
      {mask({2, 5, 9}), 2, 4, 2},      // D minor
      {mask({7, 11, 2, 5}), 7, 10, 7}, // G7
      {mask({0, 3, 6, 10}), 3, 5, 3},  // half-diminished over its third: minor sixth
      {mask({0, 5, 7}), 5, 15, 5},     // Csus4 over F: Fsus2
      {mask({0, 4, 8}), 4, 12, 4},     // augmented takes the chord tone at the bass
      {mask({1, 4, 7, 10}), 7, 9, 7},  // diminished seventh likewise
      {mask({5}), 5, 0, 5},            // one note: major
      {mask({9, 0}), 9, 4, 9},         // minor third: minor
      {mask({0, 2}), 0, 10, 2},        // whole tone: dominant seventh on the upper note
      {0, 8, 0, 0},                    // nothing: C major
  };
  for (const Case& c : cases) {
    int32_t type = -1, root = -1;
    rpl_RecognizeChord(c.mask, c.bass, &type, &root);
    EXPECT_EQ(type, c.type) << std::hex << c.mask;
    EXPECT_EQ(root, c.root) << std::hex << c.mask;
  }
}

TEST(HarmonyLogicSetters, RefuseOutOfRangeValues) {
  rpl_HarmonyLogic* h = rpl_HarmonyLogicNew();
  const double voicing[4] = {0, 20.5, 0, 0};
  EXPECT_NE(rpl_HarmonyLogicSetVoicing(h, voicing), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_HarmonyLogicSetVoicing: Each Voicing value must be between -20 and 20");
  EXPECT_EQ(h->Voicing[1], 0);
  EXPECT_NE(rpl_HarmonyLogicSetLimits(h, 24, -24, 51), 0);
  EXPECT_NE(rpl_HarmonyLogicSetLimits(h, -1, -24, 24), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_HarmonyLogicSetLimits: LowestNote must be >= 0");
  EXPECT_EQ(h->LowestNote, 32.0);
  EXPECT_NE(rpl_HarmonyLogicSetHarmonyMode(h, 4), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_HarmonyLogicSetHarmonyMode: HarmonyMode must be between 0 and 3");
  EXPECT_NE(rpl_HarmonyLogicSetOutputMode(h, 2), 0);
  rpl_HarmonyLogicFree(h);
}

}  // namespace
}  // namespace vx
