/*
 * Checks the conversions between song ticks, frame counts and hour:minute:second:frame time,
 * including drop-frame counting, tempo changes and a start offset. The conversions read the shared
 * SMPTERec and the tempo map, so a test first sets the format, then the offset or tempos, then
 * converts. Some tests also look at what a conversion leaves behind: the tempo state, the engine
 * switch and the report for a negative count.
 */
#include "song/smpte_time.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/song/song_maps_fixture.h"

namespace vx {
namespace {

class SMPTETimeTest : public test::SongMapsTest {
 protected:
  static void SetFormat(uint8_t code) {
    SMPTERec->Format = code;
    SMPTERec->FrameRate = FramesPerSecondOfCode(code);
  }
  // Call SetFormat first: OffsetInFrames is counted with the rate and format stored at that
  // moment. A later change of format leaves the old count in place, so the offset has to be set
  // again.
  static void SetOffset(uint8_t h, uint8_t m, uint8_t s, uint8_t f) {
    SMPTERec->OffsetHours = h;
    SMPTERec->OffsetMinutes = m;
    SMPTERec->OffsetSeconds = s;
    SMPTERec->OffsetFrames = f;
    SMPTERec->OffsetInFrames = SMPTEToFrames(SMPTERec->FrameRate, SMPTERec->Format, h, m, s, f);
  }
  static std::string Text(int32_t tick) {
    uint8_t h, m, s, f;
    TickToSMPTE(tick, h, m, s, f);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%02d", h, m, s, f);
    return buf;
  }
};

// One tempo of 120 BPM at PPQ 120: 240 ticks a second, 8 ticks a 30-frame.
TEST_F(SMPTETimeTest, TicksToSMPTEAtEveryFrameRate) {
  struct Case {
    uint8_t code;
    int32_t tick;
    const char* text;
  };
  // Code 2 skips frame numbers 0 and 1 at the start of a minute unless the minute divides by ten.
  // Tick 14400 is frame 1800, shown as 00:01:00:02, and ten minutes hold 18000 - 9 * 2 = 17982
  // frames. At 25 frames a second, tick 120 is frame 12.5 and shows 12.
  const Case cases[] = {
      {3, 240, "00:00:01:00"},       {3, 14400, "00:01:00:00"},     {3, 8 * 29, "00:00:00:29"},
      {3, 864000, "01:00:00:00"},    {2, 14400, "00:01:00:02"},     {2, 17982 * 8, "00:10:00:00"},
      {2, 1799 * 8, "00:00:59:29"},  {2, 3598 * 8, "00:02:00:02"},  {2, 1801 * 8, "00:01:00:03"},
      {2, 107892 * 8, "01:00:00:00"}, {1, 240, "00:00:01:00"},      {1, 120, "00:00:00:12"},
      {1, 14400, "00:01:00:00"},     {0, 240, "00:00:01:00"},       {0, 10, "00:00:00:01"},
  };
  for (const Case& c : cases) {
    SetFormat(c.code);
    EXPECT_EQ(Text(c.tick), c.text) << "code " << int(c.code) << " tick " << c.tick;
  }
}

TEST_F(SMPTETimeTest, SMPTEToFramesAppliesDropFrameRules) {
  struct Case {
    uint8_t fps, code, h, m, s, f;
    double frames;
  };
  // Frames 0 and 1 of minute 1 do not exist in drop-frame time, yet they are accepted and give the
  // same 1800 as frame 2.
  const Case cases[] = {
      {30, 3, 0, 1, 0, 0, 1800},  {30, 2, 0, 1, 0, 0, 1800},  {30, 2, 0, 1, 0, 1, 1800},
      {30, 2, 0, 1, 0, 2, 1800},  {30, 2, 0, 10, 0, 0, 17982}, {30, 2, 1, 0, 0, 0, 107892},
      {25, 1, 0, 0, 2, 5, 55},    {24, 0, 1, 0, 0, 0, 86400},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SMPTEToFrames(c.fps, c.code, c.h, c.m, c.s, c.f), c.frames)
        << int(c.code) << " " << int(c.m) << ":" << int(c.s) << ":" << int(c.f);
}

TEST_F(SMPTETimeTest, SMPTEToTickAtEveryFrameRate) {
  struct Case {
    uint8_t code, h, m, s, f;
    int32_t tick;
  };
  const Case cases[] = {{3, 0, 0, 1, 0, 240},  {3, 0, 1, 0, 0, 14400}, {2, 0, 1, 0, 2, 14400},
                        {2, 0, 10, 0, 0, 143856}, {1, 0, 0, 1, 0, 240}, {1, 0, 0, 0, 5, 48},
                        {0, 0, 0, 1, 0, 240},  {0, 0, 0, 0, 3, 30}};
  for (const Case& c : cases) {
    SetFormat(c.code);
    EXPECT_EQ(SMPTEToTick(c.h, c.m, c.s, c.f), c.tick) << int(c.code);
    EXPECT_EQ(SMPTERec->MTCFrameRate, FramesPerSecondOfCode(c.code));
  }
}

// Drop-frame time counted both ways lands on the same 30-frame for every frame.
TEST_F(SMPTETimeTest, DropFrameRoundTrips) {
  SetFormat(2);
  // The step of 7 does not divide the ten-minute block of 17982 frames, so the blocks are sampled
  // at different positions, and the range runs past one hour (107892 frames).
  for (int32_t n = 0; n < 120000; n += 7) {
    uint8_t h, m, s, f;
    TickToSMPTE(n * 8, h, m, s, f);
    ASSERT_EQ(SMPTEToFrames(30, 2, h, m, s, f), n) << n;
    ASSERT_FALSE(m % 10 != 0 && s == 0 && f < 2) << n;  // a skipped frame number
    ASSERT_EQ(SMPTEToTick(h, m, s, f), n * 8);
  }
}

TEST_F(SMPTETimeTest, ConversionsFollowTheTempoMap) {
  SetTempos({{480, 60.0}});  // 2 s of 120 BPM, then 120 ticks a second
  SetFormat(3);
  EXPECT_EQ(Text(600), "00:00:03:00");
  EXPECT_EQ(SMPTEToTick(0, 0, 3, 0), 600);
  EXPECT_EQ(SMPTEToTick(0, 0, 1, 15), 360);
  EXPECT_EQ(+TempoCursor->Time, 0);
  uint8_t h, m, s, f;
  TempoRecToSMPTE(*TempoTail, 600, h, m, s, f);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(f, 0);
}

TEST_F(SMPTETimeTest, OffsetShiftsBothDirections) {
  SetFormat(3);
  SetOffset(1, 0, 0, 0);
  EXPECT_EQ(Text(240), "01:00:01:00");
  EXPECT_EQ(SMPTEToTick(1, 0, 1, 0), 240);
  EXPECT_EQ(SMPTEToTick(0, 59, 0, 0), 0);  // before the offset
  SetFormat(1);
  SetOffset(0, 0, 10, 0);
  EXPECT_EQ(Text(240), "00:00:11:00");
  EXPECT_EQ(SMPTEToTick(0, 0, 5, 0), 0);
}

TEST_F(SMPTETimeTest, EngineSwitchAndTempoAreRestored) {
  SetTempos({{480, 60.0}});
  Song.TimeVars->CurrentTick = 100;
  ChaseTempoToTick(100);
  uint8_t h, m, s, f;
  // Both values are tried so that a conversion which simply switched the engine on or off at the
  // end would fail.
  for (bool active : {true, false}) {
    Song.Switches->EngineActive = active;
    TickToSMPTE(600, h, m, s, f);
    EXPECT_EQ(Song.Switches->EngineActive.load(), active);
    EXPECT_EQ(+Song.TempoVars->SegmentTick, 0);  // chased back to the play position
  }
  // The play position itself: no chase and the switch left alone even when
  // TempoVars describes another segment (the engine keeps it current).
  ChaseTempoToTick(600);
  Song.TimeVars->CurrentTick = 600;
  Song.Switches->EngineActive = true;
  TickToSMPTE(Song.TimeVars->CurrentTick, h, m, s, f);
  EXPECT_TRUE(Song.Switches->EngineActive.load());
  EXPECT_EQ(+Song.TempoVars->SegmentTick, 480);
  EXPECT_EQ(s, 3);
}

TEST_F(SMPTETimeTest, ExactSplitKeepsTheUnroundedTime) {
  SetFormat(3);
  uint8_t h, m, s, f;
  // 29.6 rounds to frame 30, which is second 1, frame 0. The exact split keeps second 0, as 29.6 /
  // 30 is still below 1.
  FramesToSMPTE(h, m, s, f, 29.6);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(f, 0);
  FramesToSMPTEExact(h, m, s, f, 29.6);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(f, 0);
  TickToSMPTEExact(236, h, m, s, f);  // 29.5 frames
  EXPECT_EQ(s, 0);
  EXPECT_EQ(f, 0);
  TickToSMPTE(236, h, m, s, f);
  EXPECT_EQ(s, 1);
}

// Kept at namespace scope so that the hook below, a lambda without captures, can write to them.
std::string g_shownText;
double g_shownCount = 0;

TEST_F(SMPTETimeTest, NegativeFrameCountIsReported) {
  InvalidSMPTEFramesHook = [](const char* text, double count) {
    g_shownText = text;
    g_shownCount = count;
  };
  SetFormat(3);
  uint8_t h, m, s, f;
  FramesToSMPTE(h, m, s, f, -5.0);
  EXPECT_EQ(g_shownText, "Invalid SMPTE Frames");
  EXPECT_EQ(g_shownCount, -5.0);
  g_shownText.clear();
  FramesToSMPTE(h, m, s, f, 5.0);
  EXPECT_TRUE(g_shownText.empty());
  // The hook is global and would stay in place for later tests.
  InvalidSMPTEFramesHook = nullptr;
}

}  // namespace
}  // namespace vx
