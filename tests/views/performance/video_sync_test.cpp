// The video window's time mapping and its start and drift decisions.
#include "views/performance/video_sync.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// Checks the pure functions behind video sync with plain numbers, so neither a window nor a player
// is needed. Song times, offsets and tolerances are in milliseconds, while video times are in
// seconds.
TEST(VideoSync, TimeMappingAndItsInverse) {
  struct Case {
    double songMs;
    int32_t offsetMs, startMs;
    double videoSec;
  } cases[] = {
      {10000, 2000, 0, 8.0},      // a positive offset plays the video later
      {10000, -2000, 0, 12.0},    // a negative one earlier
      {10000, 0, 4000, 6.0},      // the start tick's time is taken off
      {1000, 500, 1000, -0.5},    // before the video's start: negative
      {0, 0, 0, 0.0},
      {12345.5, 100000, 0, -87.6545},
  };
  for (const Case& c : cases) {
    // Offset and start time are both subtracted before dividing by 1000: (12345.5 - 100000 - 0) /
    // 1000 = -87.6545.
    EXPECT_NEAR(VideoTimeAt(c.songMs, c.offsetMs, c.startMs), c.videoSec, 1e-9) << c.songMs;
    // The result is in milliseconds here, so the allowed rounding error is a thousand times larger
    // than for seconds.
    EXPECT_NEAR(SongMsAtVideoTime(c.videoSec, c.offsetMs, c.startMs), c.songMs, 1e-6) << c.songMs;
  }
}

TEST(VideoSync, DriftOfExactlyTheToleranceIsCorrected) {
  EXPECT_FALSE(DriftNeedsCorrection(8.0, 8.0, 50));
  EXPECT_FALSE(DriftNeedsCorrection(8.0, 8.049, 50));
  EXPECT_TRUE(DriftNeedsCorrection(8.0, 8.05, 50));
  // Drift counts in both directions, whichever time is ahead.
  EXPECT_TRUE(DriftNeedsCorrection(8.05, 8.0, 50));
  EXPECT_TRUE(DriftNeedsCorrection(8.0, 7.0, 1000));
  // 999 ms is still under the tolerance of 1000.
  EXPECT_FALSE(DriftNeedsCorrection(8.0, 7.001, 1000));
}

TEST(VideoSync, DriftCheckInterval) {
  EXPECT_TRUE(DriftCheckDue(5000, 0, 30));       // none made yet
  EXPECT_TRUE(DriftCheckDue(5010, 5000, 0));     // interval 0: every timer tick
  EXPECT_TRUE(DriftCheckDue(5000, 5000, 0));
  // The interval is in seconds and the clock in milliseconds: 4999 ms have passed, one short of 5
  // s.
  EXPECT_FALSE(DriftCheckDue(9999, 5000, 5));
  EXPECT_TRUE(DriftCheckDue(10000, 5000, 5));
  // Unsigned subtraction carries across the wrap: 0xFFFFF000 is 4096 ms before zero, so 2000 +
  // 4096 = 6096 ms have passed.
  EXPECT_TRUE(DriftCheckDue(2000, 0xFFFFF000u, 5));  // the millisecond clock wrapped
}

TEST(VideoSync, StartConditions) {
  TVideoStartState s;
  s.WindowExists = true;
  // The other fields' defaults allow a start, so each case below changes only what it tests.
  EXPECT_TRUE(VideoMayStart(s));
  struct Case {
    const char* what;
    void (*change)(TVideoStartState&);
    bool starts;
  } cases[] = {
      {"sync off", [](TVideoStartState& x) { x.SyncOn = false; }, false},
      {"already started", [](TVideoStartState& x) { x.Started = true; }, false},
      {"no window", [](TVideoStartState& x) { x.WindowExists = false; }, false},
      {"25 %", [](TVideoStartState& x) { x.SpeedFactor = 0.25; }, false},
      {"50 %", [](TVideoStartState& x) { x.SpeedFactor = 0.5; }, true},
      {"recording, song follows", [](TVideoStartState& x) { x.Recording = true; x.SyncMethod = 1; }, false},
      {"recording, video follows", [](TVideoStartState& x) { x.Recording = true; }, true},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one change from leaking into the next.
    TVideoStartState t = s;
    c.change(t);
    EXPECT_EQ(VideoMayStart(t), c.starts) << c.what;
  }
}

TEST(VideoSync, TimeBar) {
  EXPECT_EQ(TimeBarPosition(10, 20), 50);
  // 99.95 percent is cut to 99, not rounded up, so the bar is not full before the end.
  EXPECT_EQ(TimeBarPosition(19.99, 20), 99);
  EXPECT_EQ(TimeBarPosition(5, 0), 0);  // duration not known yet
  EXPECT_EQ(TimeBarPressPosition(0, 216), 0);
  EXPECT_EQ(TimeBarPressPosition(108, 216), 50);
  // A press beyond the bar's width of 216 is held at 100.
  EXPECT_EQ(TimeBarPressPosition(300, 216), 100);
}

}  // namespace
}  // namespace vx
