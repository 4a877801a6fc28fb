// The click-track model: click kinds, bar and beat numbering, nearest
// searches and the click edits, on click tracks built in memory.
#include "editing/click_track.h"

#include <utility>
#include <vector>

#include "core/dialog_globals.h"
#include "song/tempo_map.h"
#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

class ClickTrackTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    Song.TempoVars->PPQ = 480;  // 120 BPM: 1 ms = 0.96 ticks
    RecalcTempoMapMs();
    ChaseTempoToTick(0);
    Song.TimeVars->EndTick = 0;
    ClickTrack = 3;
  }
  void TearDown() override {
    ClickTrack = 0;
    EditingTest::TearDown();
  }
  // Clicks (tick, pitch) on the click track in time order.
  static void Clicks(const std::vector<std::pair<int32_t, uint8_t>>& clicks) {
    for (const auto& [tick, pitch] : clicks) Add(3, tick, 0x90, pitch, 100, 240);
  }
  static std::pair<int32_t, int32_t> BarBeat(int32_t tick) {
    int32_t bar = -1, beat = -1;
    ClickTrackBarAndBeatAt(3, tick, bar, beat);
    return {bar, beat};
  }
};

TEST_F(ClickTrackTest, ClickKindsByPitchClass) {
  struct Case {
    uint8_t type, pitch;
    bool bar, inferredBar, definiteBar, inferredBeat, definiteBeat, click;
  };
  const Case cases[] = {
      {0x90, 60, false, false, false, false, true, true},  {0x95, 72, false, false, false, false, true, true},
      {0x90, 64, true, false, true, false, false, true},   {0x90, 67, true, true, false, false, false, true},
      {0x90, 66, false, false, false, true, false, true},  {0x90, 62, false, false, false, false, false, false},
      {0xB0, 60, false, false, false, false, false, false}, {0x80, 64, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 1000 + c.pitch);
    EvRec e{};
    e.EventType = c.type;
    e.ByteB = c.pitch;
    EXPECT_EQ(IsBarClick(&e), c.bar);
    EXPECT_EQ(IsInferredBarClick(&e), c.inferredBar);
    EXPECT_EQ(IsDefiniteBarClick(&e), c.definiteBar);
    EXPECT_EQ(IsInferredBeatClick(&e), c.inferredBeat);
    EXPECT_EQ(IsDefiniteBeatClick(&e), c.definiteBeat);
    EXPECT_EQ(IsClickEvent(&e), c.click);
  }
}

TEST_F(ClickTrackTest, BarsAndBeatsCountFromTheFirstClick) {
  // A beat click, then a bar of 4 (bar click + 3 beats), then a bar of 3 (N is 4).
  Add(3, 0, 0xB0, 7, 100);  // not a click: ignored
  Clicks({{100, 60}, {1000, 64}, {1500, 60}, {2000, 60}, {2500, 60}, {3000, 64}, {3500, 60}, {4000, 60},
          {4500, 64}});
  struct Case {
    int32_t tick, bar, beat;
  };
  for (const Case& c : {Case{50, 0, 1}, Case{100, 1, 1}, Case{999, 1, 1}, Case{1000, 2, 1}, Case{2600, 2, 4},
                        Case{3000, 3, 1}, Case{4200, 3, 3}, Case{9000, 4, 1}}) {
    SCOPED_TRACE(c.tick);
    EXPECT_EQ(BarBeat(c.tick), std::make_pair(c.bar, c.beat));
  }
  EXPECT_EQ(TickOfClickBarBeat(3, 3, 2), 3500);
  EXPECT_EQ(TickOfClickBarBeat(3, 9, 1), 4500);  // beyond the last click: the last click
  EXPECT_EQ(TickOfClickBarBeat(3, 0, 1), 0);
  EXPECT_EQ(ClickEventOfBarBeat(3, 2, 1)->TimeStamp, 1000);
  EXPECT_EQ(BarOfLastDefiniteBarClick(3, 4400), 3);
  EXPECT_EQ(BarOfLastDefiniteBeatClick(3, 4400), 3);
  EXPECT_EQ(BarOfLastDefiniteBarClick(3, 500), 0);

  int32_t bar = -1, beat = -1;
  EXPECT_EQ(ClickTrackBarAndBeatAt(5, 100, bar, beat), nullptr);  // empty track
  EXPECT_EQ(std::make_pair(bar, beat), std::make_pair(0, 0));
}

TEST_F(ClickTrackTest, TwelveBeatRule) {
  // A bar click then 12 beat clicks after a bar of N (4) beats: beat 13 is
  // beat 1 of a bar 3 higher.
  std::vector<std::pair<int32_t, uint8_t>> clicks = {{0, 64}, {100, 60}, {200, 60}, {300, 60}, {400, 64}};
  for (int i = 1; i <= 12; ++i) clicks.emplace_back(400 + 100 * i, 60);
  Clicks(clicks);
  EXPECT_EQ(BarBeat(400), std::make_pair(2, 1));
  // Twelve beats with no bar click in sight are split into bars of N.
  EXPECT_EQ(BarBeat(1500), std::make_pair(4, 4));
  EXPECT_EQ(BarBeat(1600), std::make_pair(5, 1));
}

TEST_F(ClickTrackTest, TwelveBeatRuleAfterABarOfAnotherLength) {
  // A bar of 3 beats, then 13 beats without a bar click: counting restarts
  // from that bar's click with N as the previous bar's count.
  std::vector<std::pair<int32_t, uint8_t>> clicks = {{0, 64}, {100, 60}, {200, 60}, {300, 64}, {400, 60}, {500, 60},
                                                      {600, 64}};
  for (int i = 1; i <= 13; ++i) clicks.emplace_back(600 + 100 * i, 60);
  Clicks(clicks);
  EXPECT_EQ(BarBeat(1800), std::make_pair(6, 1));
  EXPECT_EQ(BarBeat(1900), std::make_pair(6, 2));
}

TEST_F(ClickTrackTest, NearestSearches) {
  Clicks({{0, 64}, {480, 60}, {960, 67}, {1440, 60}});
  struct Case {
    int32_t tick, nearest, inferredBar;
  };
  for (const Case& c : {Case{0, 0, 960}, Case{240, 0, 960}, Case{241, 480, 960}, Case{5000, 1440, 960}}) {
    SCOPED_TRACE(c.tick);
    EXPECT_EQ(FindNearestClick(3, c.tick)->TimeStamp, c.nearest);  // equally near: the earlier
    EXPECT_EQ(FindNearestInferredBarClick(3, c.tick)->TimeStamp, c.inferredBar);
  }
  // 200 ms at 120 BPM and 480 PPQ is 192 ticks.
  EXPECT_EQ(FindNearestClickInTime(3, 1440 + 192), Song.TrackEventTails[3]);
  EXPECT_EQ(FindNearestClickInTime(3, 1440 + 193), nullptr);
  EXPECT_EQ(FindNearestClick(4, 0), nullptr);
}

TEST_F(ClickTrackTest, ClickEdits) {
  Song.TrackVars->TrackType[3] = 2;  // an empty audio track becomes MIDI
  InsertBarClickEvent(960);
  EXPECT_EQ(Song.TrackVars->TrackType[3], 1);
  InsertBeatClickEvent(960);  // a click is there already
  InsertBeatClickEvent(961);
  InsertBeatClickEvent(1440);
  EXPECT_EQ(Slot(3), (std::vector<Ev>{{960, 0x90, 64, 100, 240}, {961, 0x90, 60, 100, 240}, {1440, 0x90, 60, 100, 240}}));

  // Moving the nearest click before an earlier one re-sorts; an inferred bar becomes definite.
  Add(3, 2000, 0x90, 67, 100, 240);
  ASSERT_TRUE(MoveNearestClickEvent(100));   // nearest to 100 is the click at 960
  ASSERT_TRUE(MoveNearestClickEvent(800));   // now the one at 961
  ASSERT_TRUE(MoveNearestClickEvent(1900));  // the inferred bar click at 2000
  EXPECT_EQ(Slot(3), (std::vector<Ev>{{100, 0x90, 64, 100, 240}, {800, 0x90, 60, 100, 240}, {1440, 0x90, 60, 100, 240},
                                      {1900, 0x90, 64, 100, 240}}));
  DeleteNearestClickEvent(1400);
  EXPECT_EQ(Song.TrackVars->EventCount[3], 3);
  EXPECT_EQ(Slot(3).back(), (Ev{1900, 0x90, 64, 100, 240}));
  EXPECT_GE(Song.TimeVars->EndTick, 1900 + 240);
}

TEST_F(ClickTrackTest, EvenBarClicksInRealTime) {
  InsertEvenBarClicks(3, 0, 1920 * 4, true, true, 5);
  EXPECT_EQ(Slot(3), (std::vector<Ev>{{0, 0x90, 67, 100, 240}, {1920, 0x90, 67, 100, 240}, {3840, 0x90, 67, 100, 240},
                                      {5760, 0x90, 67, 100, 240}, {7680, 0x90, 64, 100, 240}}));
  ResetEventLists();
  InsertEvenBarClicks(3, 0, 1920, false, true, 1);
  EXPECT_EQ(Slot(3), (std::vector<Ev>{{0, 0x90, 67, 100, 240}}));
}

TEST_F(ClickTrackTest, CountsInTheRange) {
  Clicks({{0, 64}, {480, 61}, {960, 67}, {1440, 60}, {1920, 62}});
  FromValue = 400;
  ThruValue = 1440;
  EXPECT_EQ(CountNoteOnsInRange(3), 3);
  EXPECT_EQ(CountClickNotesInRange(3), 2);
  Song.TrackVars->TrackType[3] = 2;
  EXPECT_EQ(CountNoteOnsInRange(3), 0);
  EXPECT_TRUE(CheckClickTrackUsable() == false);
}

}  // namespace
}  // namespace vx
