/*
 * Checks the time-ordered marker list: inserting, searching, sorting, cutting and pasting markers,
 * and turning their ticks into text and back. The list, its clipboard and the display settings are
 * globals, so the fixture resets them before each test and the tests do not depend on each other's
 * order. Marker numbers start at 1, while the arrays that hold the markers and their clipboard
 * copies start at 0. Expected ticks rest on the four-four meter of a fresh meter map, where a bar
 * is four quarters long.
 */
#include "song/marker_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/marker_time_text.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "song/tempo_map.h"

namespace vx {
namespace {

class MarkerEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetEventLists();
    ClearMarkers();
    InitMarkerCopies();
    ClearClipboardMarkers();
    ShowSMPTE = false;
    BarNumberOffset = 0;
  }
  void TearDown() override { BarNumberOffset = 0; }
  // Reads the list through the 1-based accessors, so one comparison covers order, ticks, names and
  // count.
  static std::vector<std::pair<int32_t, std::string>> All() {
    std::vector<std::pair<int32_t, std::string>> v;
    for (int i = 1; i <= MarkerList.Count; ++i) v.emplace_back(MarkerTick(i), MarkerName(i));
    return v;
  }
};

using V = std::vector<std::pair<int32_t, std::string>>;

// InsertMarker puts a new marker ahead of those with the same tick, so "b" comes before the older
// "a" at 480. AddMarker puts it after them, which keeps markers read from a file in their written
// order.
TEST_F(MarkerEdit, InsertGoesBeforeSameTimeWhileFileReadersKeepFileOrder) {
  InsertMarker("a", 480);
  InsertMarker("b", 480);
  InsertMarker("c", 0);
  InsertMarker("d", 960);
  EXPECT_EQ(All(), (V{{0, "c"}, {480, "b"}, {480, "a"}, {960, "d"}}));
  ClearMarkers();
  AddMarker(480, "a");
  AddMarker(480, "b");
  EXPECT_EQ(All(), (V{{480, "a"}, {480, "b"}}));
  // A name longer than 31 characters is cut.
  InsertMarker(std::string(40, 'x'), 0);
  EXPECT_EQ(MarkerName(1), std::string(31, 'x'));
}

TEST_F(MarkerEdit, TheFifteenHundredthInsertFitsAndTheNextIsIgnored) {
  // The ticks run from 0 to 1499 with 700 left out, so "mid" has 700 markers before it and becomes
  // number 701.
  for (int i = 0; i < 1499; ++i) InsertMarker("m" + std::to_string(i), i < 700 ? i : i + 1);
  const auto before = All();
  InsertMarker("mid", 700);
  ASSERT_EQ(MarkerList.Count, 1500);
  EXPECT_EQ(MarkerName(701), "mid");
  for (int i = 1; i <= 700; ++i) EXPECT_EQ(MarkerName(i), before[i - 1].second);
  // Markers behind the new one moved up by one: number 702 was number 701 before, which is index
  // 700 in the copy.
  for (int i = 702; i <= 1500; ++i) EXPECT_EQ(MarkerName(i), before[i - 2].second);
  InsertMarker("over", 5);
  EXPECT_EQ(MarkerList.Count, 1500);
  // "m5" at tick 5 is still number 6, so the refused insert has not shifted the entries behind its
  // place either.
  EXPECT_EQ(MarkerName(6), "m5");
}

TEST_F(MarkerEdit, SearchesAtTheListEnds) {
  EXPECT_EQ(FindMarkerAtOrAfter(100), 1);
  EXPECT_EQ(FindMarkerBeforeOrAfter(true, 100), 0);
  EXPECT_EQ(FindMarkerBeforeOrAfter(false, 100), 0);
  InsertMarker("a", 100);
  InsertMarker("b", 200);
  // Both directions are strict: a marker exactly at the tick is passed over. Searching forward
  // from the last marker gives the count plus one, here 3, and searching back from the first gives
  // 0, so callers must check the result before using it as a marker number.
  struct Case { bool next; int32_t tick; int32_t want; } cases[] = {
      {true, 99, 1}, {true, 100, 2}, {true, 200, 3}, {false, 100, 0}, {false, 101, 1}, {false, 200, 1}, {false, 201, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(FindMarkerBeforeOrAfter(c.next, c.tick), c.want) << c.next << " " << c.tick;
    EXPECT_EQ(CurrentMarkerIndex, c.want);
  }
  EXPECT_EQ(FindMarkerAtOrAfter(150), 2);
  EXPECT_EQ(FindMarkerAtOrAfter(999), 2);  // past the last: the count
}

TEST_F(MarkerEdit, SortRestoresTimeOrderAfterAnEditInPlace) {
  for (int t : {0, 100, 200, 300, 400}) InsertMarker(std::to_string(t), t);
  // Writing the tick directly leaves the list out of order until SortMarkers runs; here "0" has to
  // move from first place to between 300 and 400.
  MarkerList.Markers[0].Tick = 350;
  SortMarkers();
  EXPECT_EQ(All(), (V{{100, "100"}, {200, "200"}, {300, "300"}, {350, "0"}, {400, "400"}}));
}

TEST_F(MarkerEdit, CutWithCloseGapAndPastedCopies) {
  InsertMarker("early", 200);
  InsertMarker("late", 960);
  // Both ends of the range belong to it, so 0 to 479 is 480 ticks long and closing the gap moves
  // "late" from 960 to 480. The clipboard copy keeps its original tick, 200.
  CutMarkersToClipboard(0, 479, true, 2000);
  EXPECT_EQ(All(), (V{{480, "late"}}));
  ASSERT_EQ(MarkerCopyCounts[0], 1);
  EXPECT_EQ(MarkerClipboard[0].Tick, 200);
  EXPECT_EQ(ClipboardFrom, 0);
  EXPECT_EQ(ClipboardThru, 479);

  ClearMarkers();
  InsertMarker("x", 0);
  CopyMarkersToClipboard(0, 959);
  ClearMarkers();
  // The copied range of 960 ticks sets the distance between copies, not the position of the last
  // marker: three copies from 1920 land at 1920, 2880 and 3840.
  PasteMarkersFromClipboard(1920, 3, 1);
  EXPECT_EQ(All(), (V{{1920, "x"}, {2880, "x"}, {3840, "x"}}));
  // Inserting time moves later markers by the pasted length first.
  PasteMarkersFromClipboard(1920, 1, 3);
  // The old markers at 1920, 2880 and 3840 each moved by 960, the one at the paste point included,
  // which frees 1920 for the new copy.
  EXPECT_EQ(All(), (V{{1920, "x"}, {2880, "x"}, {3840, "x"}, {4800, "x"}}));
}

TEST_F(MarkerEdit, MarkerSectionAroundATick) {
  int32_t from = -1, thru = -1;
  // Without markers the section runs from 0 to the larger of the two end values, 4000 here.
  GetMarkerSectionAt(500, 3000, 4000, from, thru);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(thru, 4000);
  InsertMarker("a", 480);
  InsertMarker("b", 1920);
  // A tick exactly on a marker belongs to the section that marker starts, and the section ends one
  // tick before the next marker: 1920 - 1 = 1919.
  GetMarkerSectionAt(480, 3000, 0, from, thru);
  EXPECT_EQ(from, 480);
  EXPECT_EQ(thru, 1919);
  GetMarkerSectionAt(2000, 3000, 0, from, thru);
  EXPECT_EQ(from, 1920);
  EXPECT_EQ(thru, 3000);
}

TEST_F(MarkerEdit, MarkersInABar) {
  const int32_t bar = 4 * Song.TempoVars->PPQ;
  InsertMarker("a", bar);
  InsertMarker("b", bar + bar / 2);
  InsertMarker("c", 3 * bar);
  EXPECT_EQ(CountMarkersInBar(2), 2);
  EXPECT_EQ(FindNthMarkerInBar(2, 1), 1);
  // Asking for the fifth of two markers gives the last one in the bar, while a bar without markers
  // gives -1.
  EXPECT_EQ(FindNthMarkerInBar(2, 5), 2);
  EXPECT_EQ(FindNthMarkerInBar(3, 1), -1);
  // The position is a percentage of the bar: "b" lies half a bar past the start of bar 2.
  EXPECT_EQ(MarkerPositionInBar(2), 50);
}

TEST_F(MarkerEdit, TimeTextsWithABarNumberOffset) {
  const int32_t q = Song.TempoVars->PPQ;
  EXPECT_EQ(FormatMarkerTimeMBT(0), "     1:01:000");
  EXPECT_EQ(FormatMarkerTimeMBT(4 * q + q + 10), "     2:02:010");
  BarNumberOffset = 1;
  EXPECT_EQ(FormatMarkerTimeMBT(0), "     2:01:000");
  // The offset is subtracted from the typed bar before the range check, so "3" with offset 1 means
  // bar 2, while "65541" with offset 5 becomes 65536 and is refused. A beat of 0 or one that
  // cannot be read counts as beat 1. "2:x:7" keeps its ticks, but after the empty beat in "5::10"
  // they are ignored.
  struct Case { const char* text; int16_t offset; int32_t want; } cases[] = {
      {"5::10", 0, 16 * q},  {"3", 0, 8 * q},           {"2:3:5", 0, 4 * q + 2 * q + 5}, {"2.3.5", 0, 6 * q + 5},
      {"", 0, -1},           {"0", 0, -1},              {"x", 0, -1},                    {"2:0", 0, 4 * q},
      {"3", 1, 4 * q},       {"1", 1, -1},              {"65536", 0, -1},                {"-3", -5, 4 * q},
      {"65541", 5, -1},      {"2:x:7", 0, 4 * q + 7},
  };
  for (const auto& c : cases) {
    BarNumberOffset = c.offset;
    EXPECT_EQ(ParseTimeText(c.text), c.want) << c.text << " offset " << c.offset;
  }
}

TEST_F(MarkerEdit, SmpteTextsReadBackAndRejectADay) {
  ShowSMPTE = true;
  EXPECT_EQ(FormatMarkerTimeSMPTE(0), " 00:00:00:00");
  EXPECT_EQ(ParseTimeText("24:00:00:00"), -1);
  // The tick depends on the tempo map, so the test checks that it formats back to the same time
  // instead of naming a number.
  const int32_t t = ParseTimeText("00:00:02:00");
  EXPECT_GT(t, 0);
  EXPECT_EQ(FormatMarkerTimeSMPTE(t), " 00:00:02:00");
  ShowSMPTE = false;
}

}  // namespace
}  // namespace vx
