#include "views/midi/bar_window_core.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {
namespace {

class BarWindowCore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetEventLists();
    Song.TempoVars->PPQ = 120;
    ChaseMeterToTick(0);
    BarWin.FirstVisibleBar = 1;
    BarWin.FirstVisibleTrack = 1;
    BarWin.LastVisibleTrack = kSongTrackCount;
    BarWin.DrawnBars = 20;
    BarWindowHooks = TBarWindowHooks();
  }
  // A meter change at a measure after the last one, as a song reader appends it.
  static void AddMeter(uint16_t measure, uint8_t numerator, uint8_t denominator) {
    const int32_t time = MeasureToTick(measure);
    MeterRec* r = AllocMeterRec();
    ASSERT_NE(r, nullptr);
    r->Measure = measure;
    r->Time = time;
    r->Numerator = numerator;
    r->Denominator = denominator;
    r->last = MeterTail;
    MeterTail->next = r;
    MeterTail = r;
  }
  static std::vector<int> OccupiedColumns(int track) {
    std::vector<int> out;
    for (int c = 1; c <= BarWin.DrawnBars; ++c)
      if (BarWin.BarOccupancy[track - 1][c - 1]) out.push_back(c);
    return out;
  }
};

TEST_F(BarWindowCore, OccupancyMarksExactlyTheBarsHoldingEvents) {
  // 4/4 at 120 PPQ: 480 ticks a bar. Bar 1 (first tick), bar 3 (last tick), bar 7.
  InsertEvent(2, 0x90, 60, 100, 0, 10, false);
  InsertEvent(2, 0x90, 60, 100, 3 * 480 - 1, 10, false);
  InsertEvent(2, 0xB0, 7, 100, 6 * 480 + 5, 0, false);
  InsertEvent(5, 0x90, 40, 100, 19 * 480, 10, false);  // bar 20, the last drawn column
  InsertEvent(5, 0x90, 40, 100, 20 * 480, 10, false);  // bar 21, not drawn
  ResetBarCursors(0);
  FillBarOccupancy();
  EXPECT_EQ(OccupiedColumns(2), (std::vector<int>{1, 3, 7}));
  EXPECT_EQ(OccupiedColumns(5), (std::vector<int>{20}));
  EXPECT_TRUE(OccupiedColumns(1).empty());

  // Scrolled: the first column is bar 3.
  BarWin.FirstVisibleBar = 3;
  ResetBarCursors(0);
  FillBarOccupancy();
  EXPECT_EQ(OccupiedColumns(2), (std::vector<int>{1, 5}));
}

TEST_F(BarWindowCore, MeterChangeInTheViewMovesTheBarLines) {
  AddMeter(3, 3, 4);  // bars 1-2 of 480 ticks, then bars of 360
  AddMeter(5, 6, 8);  // from bar 5: 6/8, 360 ticks
  struct Case {
    int32_t Bar, FirstTick, Length;
  } cases[] = {{1, 0, 480}, {2, 480, 480}, {3, 960, 360}, {4, 1320, 360}, {5, 1680, 360}, {7, 2400, 360}};
  for (const Case& c : cases) {
    EXPECT_EQ(BarFirstTick(c.Bar), c.FirstTick) << c.Bar;
    EXPECT_EQ(BarLengthTicks(), c.Length) << c.Bar;
    EXPECT_EQ(BarOfTick(c.FirstTick), c.Bar);
    EXPECT_EQ(BarOfTick(c.FirstTick + c.Length - 1), c.Bar);
  }
  InsertEvent(1, 0x90, 60, 100, 1319, 1, false);  // last tick of bar 3
  InsertEvent(1, 0x90, 60, 100, 1680, 1, false);  // first tick of bar 5
  ResetBarCursors(0);
  FillBarOccupancy();
  EXPECT_EQ(OccupiedColumns(1), (std::vector<int>{3, 5}));
}

TEST_F(BarWindowCore, DragSetsFromThruBothWaysAndCalcFromThruBarsFollows) {
  struct Case {
    int32_t ClickedBar, DraggedBar, From, Thru;
  } cases[] = {
      {2, 5, 480, 5 * 480 - 1},      // rightwards: clicked bar first
      {5, 2, 480, 5 * 480 - 1},      // leftwards: clicked bar last
      {3, 3, 960, 3 * 480 - 1},      // one bar
      {2, 0, 0, 2 * 480 - 1},        // left of bar 1 clamps to bar 1
      {2, 40000, 0, 2 * 480 - 1},    // beyond the last bar: the first visible bar (1)
  };
  for (const Case& c : cases) {
    BarWin.FirstVisibleBar = 1;
    const int32_t origin = BarFirstTick(c.ClickedBar);
    const int32_t size = BarLengthTicks();
    SetFromThruFromDrag(c.DraggedBar, origin, size, BarWin.FirstVisibleBar);
    EXPECT_EQ(FromValue, c.From) << c.ClickedBar << "->" << c.DraggedBar;
    EXPECT_EQ(ThruValue, c.Thru) << c.ClickedBar << "->" << c.DraggedBar;
    EXPECT_EQ(BarWin.FromBarNumber, BarOfTick(c.From));
    EXPECT_EQ(BarWin.ThruBarNumber, BarOfTick(c.Thru));
  }
  // The engine switch comes back as it was.
  Song.Switches->EngineActive.store(true);
  SetFromThruFromDrag(4, 0, 480, 1);
  EXPECT_TRUE(Song.Switches->EngineActive.load());
}

TEST_F(BarWindowCore, DraggedRowsSelectTheirTracksOnly) {
  Song.TrackVars->Selected[40] = true;
  SelectDraggedTracks(6, 3);
  for (int t = 1; t <= kSongTrackCount; ++t) EXPECT_EQ(Song.TrackVars->Selected[t], t >= 3 && t <= 6) << t;
  SelectDraggedTracks(47, 99);  // clamped to 48
  for (int t = 1; t <= kSongTrackCount; ++t) EXPECT_EQ(Song.TrackVars->Selected[t], t >= 47) << t;
}

TEST_F(BarWindowCore, UpAndDownMoveTheCurrentTrackAndShiftCtrlChooseTheLeftTrackSelection) {
  static int notices = 0;
  notices = 0;
  BarWindowHooks.CurrentTrackChanged = [] { ++notices; };
  Song.TrackVars->CurrentTrack = 1;
  BarWin.PreviousCurrentTrack = 1;
  BarWin.TrackSelectState = 0;
  EXPECT_FALSE(StepCurrentTrack(-1, false, false));  // track 1: Up does nothing
  EXPECT_EQ(notices, 0);

  // Shift held: every track left behind is selected.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(StepCurrentTrack(1, true, false));
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 4);
  for (int t = 1; t <= 3; ++t) EXPECT_TRUE(Song.TrackVars->Selected[t]) << t;
  EXPECT_EQ(notices, 3);

  // Ctrl held: going back up deselects them.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(StepCurrentTrack(-1, false, true));
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 1);
  for (int t = 2; t <= 4; ++t) EXPECT_FALSE(Song.TrackVars->Selected[t]) << t;

  // Neither: the track left keeps the state it had when it became current.
  Song.TrackVars->CurrentTrack = 48;
  BarWin.PreviousCurrentTrack = 48;
  notices = 0;
  EXPECT_FALSE(StepCurrentTrack(1, false, false));  // track 48: Down does nothing
  EXPECT_EQ(notices, 0);
  EXPECT_TRUE(StepCurrentTrack(-1, false, false));
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 47);
}

}  // namespace
}  // namespace vx
