// Step recording's arithmetic and chains: every step and duration tag at 120
// and 480 PPQ, dotted steps, and a chord stored only once all keys are up.
#include "views/performance/step_record.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// Checks the tag-to-tick arithmetic, then feeds packed MIDI messages to a TStepRecorder. Incoming
// events gather in Chain and move to Recorded as one step, either by themselves when the last held
// key is released or through MergeChain when AutoAdvance is off.
TEST(StepRecord, StepAndDurationTicksOfEveryTag) {
  struct Case {
    int stepTag;
    int32_t at120, at480;
  } cases[] = {{101, 480, 1920}, {102, 240, 960}, {103, 120, 480}, {104, 80, 320}, {105, 60, 240},
               {106, 40, 160},   {107, 30, 120},  {108, 20, 80},   {109, 15, 60},  {110, 10, 40}};
  for (const Case& c : cases) {
    EXPECT_EQ(StepTicksOfTag(c.stepTag, 120), c.at120) << c.stepTag;
    EXPECT_EQ(StepTicksOfTag(c.stepTag, 480), c.at480) << c.stepTag;
    // Duration tags run parallel to the step tags, 11 higher: 101 pairs with 112.
    EXPECT_EQ(DurationTicksOfTag(c.stepTag + 11, 0, 120), c.at120) << "duration tag " << c.stepTag + 11;
    EXPECT_EQ(DurationTicksOfTag(c.stepTag + 11, 0, 480), c.at480) << "duration tag " << c.stepTag + 11;
  }
  EXPECT_EQ(StepTicksOfTag(111, 120), 0);
  // This tag depends on the current step passed as second argument: 240 - 1 = 239.
  EXPECT_EQ(DurationTicksOfTag(kStepLessOneTag, StepTicksOfTag(102, 120), 120), 239) << "half step less one";
  EXPECT_EQ(EffectiveStep(StepTicksOfTag(105, 480), true), 360) << "dotted eighth at 480 PPQ";
  EXPECT_EQ(EffectiveStep(StepTicksOfTag(110, 120), true), 15);
  // 15 * 1.5 is 22.5, and a tie goes to the even neighbour, so 22 and not 23.
  EXPECT_EQ(EffectiveStep(StepTicksOfTag(109, 120), true), 22) << "22.5 rounds to even";
  EXPECT_EQ(EffectiveStep(120, false), 120);
}

TEST(StepRecord, AChordIsStoredAfterItsLastKeyIsReleased) {
  TStepRecorder r;
  r.DurationTicks = 100;
  // The status is in the low byte, the note in the next and the velocity in the third.
  const auto on = [](int n) { return 0x90u | (static_cast<uint32_t>(n) << 8) | (90u << 16); };
  const auto off = [](int n) { return 0x80u | (static_cast<uint32_t>(n) << 8); };
  EXPECT_FALSE(r.Input(on(60), 0));
  EXPECT_FALSE(r.Input(on(64), 0));
  EXPECT_FALSE(r.Input(on(67), 0));
  EXPECT_FALSE(r.Input(off(60), 0));
  EXPECT_FALSE(r.Input(0x90u | (64u << 8), 0)) << "a note-on of velocity 0 is a release";
  EXPECT_TRUE(r.Recorded.empty());
  EXPECT_TRUE(r.Input(off(67), 0)) << "the third release completes the chord";
  ASSERT_EQ(r.Recorded.size(), 3u);
  for (const TStepEvent& e : r.Recorded) EXPECT_EQ(e.Dur, 100);
  EXPECT_TRUE(r.Chain.empty());
  // A controller joins the next step; without auto-advance nothing moves on.
  r.AutoAdvance = false;
  EXPECT_FALSE(r.Input(0xB0u | (1u << 8) | (64u << 16), 50));
  EXPECT_FALSE(r.Input(on(62), 50));
  // No key is held any more, yet the result is false: with AutoAdvance off the events wait in
  // Chain until MergeChain is called.
  EXPECT_FALSE(r.Input(off(62), 50));
  EXPECT_EQ(r.Recorded.size(), 3u);
  EXPECT_TRUE(r.MergeChain());
  // The three chord notes plus the controller and the single note make five.
  ASSERT_EQ(r.Recorded.size(), 5u);
  EXPECT_EQ(r.Recorded.back().Tick, 50);
  EXPECT_FALSE(r.MergeChain()) << "nothing left to merge";
  EXPECT_FALSE(r.Input(0xF8u, 60)) << "system messages are not recorded";
  EXPECT_TRUE(r.Chain.empty());
}

}  // namespace
}  // namespace vx
