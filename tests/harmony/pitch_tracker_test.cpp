/*
 * Drives the pitch tracker one interval at a time, with no detector in front of it. The fixture
 * owns the voiced flag, raw period, output and weighting table, and the tracker works on them
 * through the pointers handed over in SetUp. A test feeds periods through Step, then checks the
 * returned period, the tracker's own fields or the weights. Tests about jumps first run six equal
 * steps, because a jump only counts against an established track.
 */
#include "harmony/pitch_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harmony/component_base.h"

namespace vx {
namespace {

// The tracker as the pitch detector sets it up.
class PitchTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t = rpl_PitchTrackerNew();
    rpl_PitchTrackerSetVoicedPointer(t, &voiced);
    rpl_PitchTrackerSetRawPeriodPointer(t, &raw);
    rpl_PitchTrackerSetOutputPointer(t, &out);
    rpl_PitchTrackerSetWeightingPointer(t, weights.data(), 1024);
    rpl_PitchTrackerSetCepTrackTimes(t, 20, 26);
    rpl_PitchTrackerSetPitchTrackTimes(t, 20, 26);
    // One interval is 256 / 44.1 = 5.8 ms, so six warm-up steps last 34.8 ms, longer than both
    // track times.
    rpl_PitchTrackerSetPitchInterval(t, 256 * 1000.0 / 44100);
    rpl_PitchTrackerSetFixDiscontinMode(t, 1);
  }
  void TearDown() override { rpl_PitchTrackerFree(t); }
  // Runs one interval and returns the output in samples at 44.1 kHz.
  double Step(double period, bool isVoiced = true) {
    raw = period;
    voiced = isVoiced ? 1 : 0;
    EXPECT_EQ(rpl_PitchTrackerProcess(t), 0);
    // The raw period goes in as samples but the output comes back in milliseconds; 44.1 samples
    // per ms makes the two comparable.
    return out * 44.1;
  }
  rpl_PitchTracker* t = nullptr;
  int32_t voiced = 0;
  double raw = 0, out = 0;
  // 7.0 is neither of the expected weights, 1.0 and 2.25, so an entry the tracker failed to
  // rewrite would show.
  std::vector<double> weights = std::vector<double>(1024, 7.0);
};

TEST_F(PitchTrackerTest, FirstVoicedIntervalStartsBothTracks) {
  EXPECT_NEAR(Step(200), 200, 1e-9);
  EXPECT_EQ(t->Pc, 200);
  EXPECT_EQ(t->Pp, 200);
  EXPECT_EQ(weights[0], 1.0);  // rewritten to 1.0 every interval
}

TEST_F(PitchTrackerTest, SubOctaveJumpHeldUntilItLastsFiveIntervals) {
  for (int i = 0; i < 6; ++i) Step(100);
  // Four jump intervals last 23.2 ms, still under 26 ms; the fifth brings 29.0 ms and the new
  // period passes.
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(Step(200), 100, 1e-9) << "jump interval " << i;
  EXPECT_NEAR(Step(200), 200, 1e-9);
  EXPECT_NEAR(Step(200), 200, 1e-9);
}

TEST_F(PitchTrackerTest, OctaveUpJumpPassesAtOnceInModeOne) {
  for (int i = 0; i < 6; ++i) Step(100);
  EXPECT_NEAR(Step(50), 50, 1e-9);
  EXPECT_EQ(t->Pp, 100);  // the track waits
}

// The boosted range is 400 plus and minus a quarter, 300 to 500, both ends included.
TEST_F(PitchTrackerTest, BoostAroundEstablishedPeriod) {
  for (int i = 0; i < 6; ++i) Step(400);
  EXPECT_EQ(weights[299], 1.0);
  EXPECT_EQ(weights[300], 2.25);
  EXPECT_EQ(weights[400], 2.25);
  EXPECT_EQ(weights[500], 2.25);
  EXPECT_EQ(weights[501], 1.0);
}

TEST_F(PitchTrackerTest, UnvoicedOutputsRawPeriodAndKeepsPitchTrack) {
  for (int i = 0; i < 6; ++i) Step(150);
  EXPECT_NEAR(Step(333, false), 333, 1e-9);
  EXPECT_EQ(t->Pc, 0);
  EXPECT_EQ(t->Np, 0);
  EXPECT_EQ(t->Pp, 150);
  EXPECT_NEAR(Step(155), 155, 1e-9);  // continues the pitch track at once
}

TEST_F(PitchTrackerTest, DiscontinuityModes) {
  struct Case {
    int mode;
    double track, jump, expected;
  };
  const Case cases[] = {
      {0, 100, 150, 100}, {1, 100, 200, 100}, {1, 100, 131, 131}, {2, 100, 50, 100},
      {2, 100, 200, 200}, {3, 100, 50, 100},  {3, 100, 300, 100}, {4, 100, 150, 150},
      {4, 100, 190, 100},
  };
  for (const Case& c : cases) {
    // SetUp allocates a new tracker, so the current one is freed first; TearDown frees the last.
    rpl_PitchTrackerFree(t);
    SetUp();
    rpl_PitchTrackerSetFixDiscontinMode(t, c.mode);
    for (int i = 0; i < 6; ++i) Step(c.track);
    EXPECT_NEAR(Step(c.jump), c.expected, 1e-9) << "mode " << c.mode << " jump " << c.jump;
  }
}

TEST_F(PitchTrackerTest, SettersRefuseOutOfRange) {
  EXPECT_NE(rpl_PitchTrackerSetFixDiscontinMode(t, 5), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_PitchTrackerSetFixDiscontinMode: FixDiscontin must be between 0 and 4");
  EXPECT_NE(rpl_PitchTrackerSetPitchSimilTol(t, 1.5), 0);
  EXPECT_NE(rpl_PitchTrackerSetCepTrackTimes(t, -1, 2), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_PitchTrackerSetCepTrackTimes: Cepstrum Track times must be > 0");
  EXPECT_EQ(t->T1c, 20);
}

}  // namespace
}  // namespace vx
