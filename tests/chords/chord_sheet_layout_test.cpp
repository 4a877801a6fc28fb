// The chord sheet's layout without a window: rows broken by sections, y
// positions and hit tests, beat groups in several meters, the typing cursor's
// moves, the steps of a selecting drag and the section a number-box drag
// copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chords/chord_sheet_layout.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "tests/chords/chord_song_fixture.h"

namespace vx {
namespace {

// Tests write meter changes and part markers straight into the shared song tables, then ask the
// layout about rows, cells and ticks. Meters must be added in rising bar order, because each one
// joins the tail of the list.
class ChordSheetLayout : public test::ChordSongTest {
 protected:
  // A meter change at a bar after the last one, as a song reader appends it.
  static void Meter(uint16_t bar, uint8_t num, uint8_t den) {
    // The tick is worked out before the record is linked, so it rests on the meters already in the
    // list: with 3/4 from bar 3, bar 4 falls at 960 + 360 = 1320.
    const int32_t time = MeasureToTick(bar);
    MeterRec* m = AllocMeterRec();
    // A fatal assertion leaves only this helper; the calling test runs on.
    ASSERT_NE(m, nullptr);
    m->Measure = bar;
    m->Time = time;
    m->Numerator = num;
    m->Denominator = den;
    m->last = MeterTail;
    MeterTail->next = m;
    MeterTail = m;
  }
  static std::vector<int32_t> RowStarts(const TChordSheetLayout& l, int rows) {
    std::vector<int32_t> out;
    for (int r = 1; r <= rows; ++r) out.push_back(l.CalcMeasureOfRow(r));
    return out;
  }
};

TEST_F(ChordSheetLayout, SectionBreaksEndRowsAndAddSpace) {
  TChordSheetSettings s;
  s.BarsPerLine = 4;
  TChordSheetLayout l;
  l.Configure(s);
  PartMarkers[8] = 1;   // bar 9
  PartMarkers[14] = 2;  // bar 15: a break mid-row
  EXPECT_EQ(RowStarts(l, 5), (std::vector<int32_t>{1, 5, 9, 13, 17})) << "breaks only with new lines per section";

  s.NewLinePerSection = true;
  s.SectionSpace = 10;
  l.Configure(s);
  EXPECT_EQ(RowStarts(l, 6), (std::vector<int32_t>{1, 5, 9, 13, 15, 19}));
  EXPECT_EQ(l.FnMeasuresPerRow(2), 4) << "row 2 holds bars 5-8, the break falls at its end";
  EXPECT_EQ(l.FnMeasuresPerRow(4), 2) << "bars 13-14, cut by the marker on bar 15";
  // Past the last marker the rows count on in fours: bar 2000 is (2000 - 15) / 4 = 496 whole rows
  // after row 5, so row 501.
  struct Case {
    int32_t bar, row;
  } const rows[] = {{1, 1}, {8, 2}, {9, 3}, {14, 4}, {15, 5}, {18, 5}, {19, 6}, {23, 7}, {2000, 501}};
  for (const Case& c : rows) EXPECT_EQ(l.CalcRowOfMeasure(c.bar), c.row) << "bar " << c.bar;
  EXPECT_TRUE(l.FNRowHasExtraSpace(2));
  EXPECT_FALSE(l.FNRowHasExtraSpace(3));
  EXPECT_TRUE(l.FNRowHasExtraSpace(4));
  EXPECT_FALSE(l.FNRowHasExtraSpace(5));

  TSheetGeometry g;
  g.LineHeight = 20;
  g.SpaceBetweenLines = 2;
  g.ToolBarHeight = 29;
  g.NumberWidth = 30;
  g.CellWidth = 100;
  l.SetGeometry(g);
  // Rows are 22 pixels apart; rows 2 and 4 end sections and add 10.
  EXPECT_EQ(l.FNScreenYPosOfRow(1), 0);
  // Two rows of 22 plus the 10 under row 2 give 54; row 5 gets 4 * 22 + 2 * 10 = 108.
  EXPECT_EQ(l.FNScreenYPosOfRow(3), 54);
  EXPECT_EQ(l.FNScreenYPosOfRow(5), 108);
  EXPECT_EQ(l.RowOfYPos(0), 1);
  EXPECT_EQ(l.RowOfYPos(50), 2) << "the section space below row 2 belongs to it";
  EXPECT_EQ(l.RowOfYPos(54), 3);

  // Hit tests agree with the rectangles: bar 9 starts row 3.
  const TSheetRect n = l.NumberRect(9), c = l.ChordRect(9);
  EXPECT_EQ(n.Left, 3);
  EXPECT_EQ(n.Top, 29 + 2 + 54);
  EXPECT_EQ(c.Left, 33);
  EXPECT_EQ(l.CellAtChordArea(c.Left + 5, c.Top + 5), 9);
  EXPECT_EQ(l.CellAtNumberBox(n.Left + 2, n.Top + 5), 9);
  // The point lies in the number box, left of the chord area that starts at 33. 0 can mean no bar
  // because bars count from 1.
  EXPECT_EQ(l.CellAtChordArea(n.Left + 2, n.Top + 5), 0);
  const TSheetRect b14 = l.ChordRect(14);
  EXPECT_EQ(l.CellAtChordArea(b14.Right + 40, b14.Top + 5), 0) << "the silver rest of a cut row holds no bar";
  // This is 5 pixels below row 2's 20-pixel line, inside the 12 that come before row 3. RowOfYPos
  // still gives such a height to row 2, but no cell is hit.
  EXPECT_EQ(l.CellAtChordArea(c.Left + 5, l.RowTop(2) + g.LineHeight + 5), 0) << "the section space holds no bar";
}

TEST_F(ChordSheetLayout, ScreensHold500Rows) {
  TChordSheetSettings s;
  s.BarsPerLine = 4;
  TChordSheetLayout l;
  l.Configure(s);
  EXPECT_EQ(l.BarsPerScreen(), 2000);
  EXPECT_EQ(l.ScreenOfBar(2000), 1);
  EXPECT_EQ(l.ScreenOfBar(2001), 2);
  EXPECT_EQ(l.StartMeasureOfScreen(2), 2001);
  l.SetScreen(2);
  // Cells count from 1 within the chosen screen, so bar 2000, the last of screen 1, has none.
  EXPECT_EQ(l.CellOfBar(2001), 1);
  EXPECT_EQ(l.CellOfBar(2000), 0);
  EXPECT_EQ(l.BarOfCell(5), 2005);
  // With sections a screen still starts at its first row's bar.
  PartMarkers[2] = 1;  // bar 3: bars 1-2 are a row of their own
  s.NewLinePerSection = true;
  l.Configure(s);
  // Row 1 holds 2 bars and the other 499 rows hold 1996, so screen 1 ends at bar 1998.
  EXPECT_EQ(l.StartMeasureOfScreen(2), 1999);
  EXPECT_EQ(l.ScreenOfBar(1999), 2);
}

TEST_F(ChordSheetLayout, BeatGroupsFollowTheMeter) {
  Meter(3, 3, 4);
  Meter(4, 6, 8);
  // Groups are pairs of beats, rounded up: three beats make two groups, the second with one beat.
  struct Case {
    int32_t bar, beats, groups;
  } const cases[] = {{1, 4, 2}, {3, 3, 2}, {4, 6, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(SheetBeatsOfBar(c.bar), c.beats) << c.bar;
    EXPECT_EQ(BeatGroupsOfBar(c.bar), c.groups) << c.bar;
  }
  EXPECT_EQ(BeatWidthOfBar(200, 1), 50);
  EXPECT_EQ(BeatWidthOfBar(200, 3), 50) << "a 3/4 bar is cut in four; its three chords take the first three";
  EXPECT_EQ(BeatWidthOfBar(180, 4), 30);
  // A chord on beat 3 of the 3/4 bar whose next slot is empty may take twice the room.
  const int32_t slot = TickToBeatNumber(MeasureToTick(3)) + 2;
  EXPECT_EQ(ChordTextRoom(slot, 3, 100, 150), 2 * 47);
  SongChords[slot + 1] = 1;
  EXPECT_EQ(ChordTextRoom(slot, 3, 100, 150), 47);
  EXPECT_EQ(ChordTextRoom(slot, 2, 100, 150), 47) << "even beats never";
  const int32_t bar3 = MeasureToTick(3);
  EXPECT_EQ(BeatGroupOfTick(bar3 + 2 * 120), 2);
  EXPECT_EQ(BeatInBarOfTick(bar3 + 2 * 120), 3);
  // Groups count from 1 and an eighth is 60 ticks, so group 3 starts after four eighths.
  EXPECT_EQ(BeatGroupStartTick(4, 3), MeasureToTick(4) + 4 * 60);
}

TEST_F(ChordSheetLayout, CursorMoves) {
  Meter(2, 3, 4);  // bar 2 in 3/4: ticks 480..839, then 4/4 again
  Meter(3, 4, 4);
  const int32_t bar2 = MeasureToTick(2), bar3 = MeasureToTick(3);
  ASSERT_EQ(bar3 - bar2, 360);
  // Bar 2 starts at 480 and bar 3 at 840. From 720, Right stops at 840, while Enter reaches 960,
  // 240 ticks on. Up from bar 6 at offset 360 would land on bar 3, since bar 2 is only 360 long,
  // so it is held to 240. A target of -1 means no move.
  struct Case {
    const char* what;
    TSheetMove move;
    int32_t from, to;
  } const cases[] = {
      {"Left on bar 1's first group stays at 0", TSheetMove::Left, 0, 0},
      {"Up in the first row does nothing", TSheetMove::Up, 240, -1},
      {"Right on the last group of a 3/4 bar: the next bar's first", TSheetMove::Right, bar2 + 240, bar3},
      {"Enter from there lands in the next bar's first group", TSheetMove::Enter, bar2 + 240, bar3 + 120},
      {"Right within a 4/4 bar", TSheetMove::Right, 0, 240},
      {"Left from bar 3 over an odd bar: one beat", TSheetMove::Left, bar3, bar2 + 240},
      {"Left within the 3/4 bar", TSheetMove::Left, bar2 + 240, bar2},
      {"Down: four bars on, same place", TSheetMove::Down, 240, MeasureToTick(5) + 240},
      {"Up from bar 6 into the 3/4 bar: never past its last beat", TSheetMove::Up, MeasureToTick(6) + 360, bar2 + 240},
  };
  for (const Case& c : cases) EXPECT_EQ(CursorMoveTarget(c.move, c.from, 4), c.to) << c.what;
}

TEST_F(ChordSheetLayout, DragSelectionGrowsAndShrinks) {
  struct Case {
    const char* what;
    std::vector<int32_t> steps;
    int32_t from, thru;
  } const cases[] = {
      {"bar 2 to 5 and back to 3", {2, 3, 4, 5, 4, 3}, 2, 3},
      {"a jump from 2 to 5 and back to 3", {2, 5, 3}, 2, 3},
      {"leftwards from 6 to 2 and back to 4", {6, 5, 4, 3, 2, 3, 4}, 4, 6},
      {"right, then left of the start and back to it", {4, 5, 6, 3, 4}, 3, 4},
      {"one cell", {3, 3}, 3, 3},
  };
  for (const Case& c : cases) {
    TSheetSelection s;
    StartDragSelection(s, c.steps.front());
    // The first step is fed again after the start, so a step onto the starting cell must change
    // nothing. Once a drag from 4 has crossed to 3, coming back to 4 leaves 3-4.
    for (int32_t step : c.steps) DragSelectStep(s, step);
    EXPECT_EQ(s.FromCell, c.from) << c.what;
    EXPECT_EQ(s.ThruCell, c.thru) << c.what;
  }
  TSheetSelection s;
  ShiftSelectFromCursor(s, 3, 7);
  EXPECT_EQ(s.FromCell, 3);
  EXPECT_EQ(s.ThruCell, 7);
  // 6 is one cell from the end at 7 and three from the start at 3, so the end moves; 2 is then
  // nearer the start.
  ShiftMoveNearerEnd(s, 6);
  EXPECT_EQ(s.ThruCell, 6) << "bars 3..6";
  ShiftMoveNearerEnd(s, 2);
  EXPECT_EQ(s.FromCell, 2);
  TSheetSelection none;
  ShiftSelectFromCursor(none, 4, 4);
  EXPECT_FALSE(none.Any()) << "a shift-click on the cursor's own cell selects nothing";
}

TEST_F(ChordSheetLayout, NumberBoxDragCopiesTheSectionAndLoopsDefaultToTheSong) {
  Song.TimeVars->EndTick = MeasureToTick(40);
  PartMarkers[8] = 1;   // bar 9
  PartMarkers[16] = 1;  // bar 17
  UpdateLastPartMarkerBar(100);
  // The result is the first bar that is not copied, so 17 stands for a copy of eight bars.
  EXPECT_EQ(FnEndMeasureToCopyForDrag(9), 17) << "bars 9..16";
  EXPECT_EQ(FnEndMeasureToCopyForDrag(3), 9);
  EXPECT_EQ(FnEndMeasureToCopyForDrag(17), 40) << "the last section runs to the sheet's end";
  EXPECT_EQ(FnEndMeasureToCopyForDrag(-1), 1);

  EXPECT_EQ(LoopFromTick(-1, -1), 0);
  EXPECT_EQ(LoopThruTick(-1, -1), MeasureToTick(40));
  Song.TimeVars->AudioEndTick = MeasureToTick(50);
  // With -1, -1 for no loop, the later of the two ends is used: bar 50 over bar 40.
  EXPECT_EQ(LoopThruTick(-1, -1), MeasureToTick(50)) << "the audio end counts";
  EXPECT_EQ(LoopFromTick(960, 1919), 960);
  EXPECT_EQ(LoopThruTick(960, 1919), 1919);
  // Song is shared by the tests, and the fixture's TearDown does not clear this field.
  Song.TimeVars->AudioEndTick = 0;
}

}  // namespace
}  // namespace vx
