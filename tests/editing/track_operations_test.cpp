/*
 * Checks the operations that insert, remove, swap, erase, duplicate and merge whole tracks, on
 * small songs built in memory. The tests work on the global song, whose event lists, names, mixer
 * values, channels and undo records are separate tables indexed by track number. Most tests
 * therefore give each track values derived from its number, run one operation and look for those
 * values in the slot where they should now be. The last tests cover the text form of track sets,
 * the pitch rules of a key change and the merge order.
 */
#include "editing/track_operations.h"

#include <gtest/gtest.h>

#include "core/dialog_globals.h"
#include "core/song_texts.h"
#include "editing/key_change.h"
#include "editing/track_ranges.h"
#include "song/mixer_table.h"
#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

class TrackOperationsTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    // The mixer table outlives a single test, and the insert test relies on the default volume of
    // 100 for a new track.
    InitMixerTable();
  }
  // Tracks 1..n: one note each (pitch 60 + t), name "T<t>", volume 10 t, channel t.
  void Tracks(int n) {
    for (int t = 1; t <= n; ++t) {
      Add(t, 10 * t, 0x90, static_cast<uint8_t>(60 + t));
      TrackNames[t] = "T" + std::to_string(t);
      Song.MixerTable.Volume[t] = static_cast<uint8_t>(10 * t);
      Song.TrackVars->Channel[t] = static_cast<uint8_t>(t);
    }
    RecountAllTrackEvents();
  }
  // Looks at the first event only. The -1 for an empty slot cannot be mistaken for a note number,
  // so one comparison checks both emptiness and identity.
  static int Pitch(int t) { return Song.TrackEventHeads[t] ? Song.TrackEventHeads[t]->ByteB : -1; }
};

TEST_F(TrackOperationsTest, InsertMovesLaterTracksUpWithTheirSettingsAndUndoData) {
  Tracks(5);
  Song.TrackVars->CurrentTrack = 4;
  ASSERT_TRUE(AddUndoLevel(kUndoSlide, false, 0));  // saves old track 4
  ASSERT_EQ(UndoVars.UndoLevelSaved[1][4], 1);
  ASSERT_TRUE(InsertBlankTrack(3, true));
  EXPECT_EQ(Pitch(3), -1);
  EXPECT_EQ(TrackNames[3], "");
  EXPECT_EQ(Song.MixerTable.Volume[3], 100) << "a new track's mixer defaults";
  for (int t = 4; t <= 6; ++t) {
    EXPECT_EQ(Pitch(t), 60 + t - 1);
    EXPECT_EQ(TrackNames[t], "T" + std::to_string(t - 1));
    EXPECT_EQ(Song.MixerTable.Volume[t], 10 * (t - 1));
    EXPECT_EQ(Song.TrackVars->Channel[t], t - 1);
  }
  EXPECT_EQ(UndoVars.UndoLevelSaved[1][5], 1) << "the history follows the moved track";
  EXPECT_EQ(UndoVars.UndoLevelSaved[1][4], 0);
  // The level was saved for track 4, so undoing it must now write to slot 5, where that track's
  // note 64 (60 + 4) lives.
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(Pitch(5), 64);
  EXPECT_EQ(Song.TrackVars->EventCount[5], 1);
}

// With all 48 slots filled there is nowhere to move track 48, so the insert must return false and
// leave track 2 with its one event.
TEST_F(TrackOperationsTest, InsertIsRefusedWhenTrack48HoldsDataAndNoSlotIsFree) {
  for (int t = 1; t <= 48; ++t) Add(t, 0, 0x90, 60);
  RecountAllTrackEvents();
  EXPECT_FALSE(InsertBlankTrack(2, true));
  EXPECT_EQ(Song.TrackVars->EventCount[2], 1);
}

TEST_F(TrackOperationsTest, InsertFirstMovesTrack48IntoTheHighestFreeSlot) {
  Tracks(3);
  Add(48, 5, 0x90, 99);
  RecountAllTrackEvents();
  ASSERT_TRUE(InsertBlankTrack(1, true));
  EXPECT_EQ(Pitch(2), 61);
  int found = 0;
  // The loop keeps the last match, so the result is the highest slot that holds note 99.
  for (int t = 1; t <= 48; ++t)
    if (Pitch(t) == 99) found = t;
  EXPECT_EQ(found, 48) << "track 48 moved to slot 47, then up one by the insert";
}

// Old tracks 3 to 5 each move down one slot: note 63 lands in slot 2, note 65 in slot 4, and slot
// 5 is left empty with a zero count.
TEST_F(TrackOperationsTest, RemoveClosesTheGap) {
  Tracks(5);
  ASSERT_TRUE(RemoveTrack(2, true));
  EXPECT_EQ(Pitch(2), 63);
  EXPECT_EQ(Pitch(4), 65);
  EXPECT_EQ(Pitch(5), -1);
  EXPECT_EQ(TrackNames[4], "T5");
  EXPECT_EQ(Song.TrackVars->EventCount[5], 0);
  EXPECT_EQ(TotalEventCount, 4);
}

// A swap is its own inverse. After the first one the undo mark of track 2 must sit at 7, and after
// the second everything must be back, or a later undo would restore the wrong slot.
TEST_F(TrackOperationsTest, SwappingTwiceRestoresTheSongAndTheUndoHistory) {
  Tracks(7);
  Song.TrackVars->CurrentTrack = 2;
  ASSERT_TRUE(AddUndoLevel(kUndoSlide, false, 0));
  const auto before2 = Slot(2), before7 = Slot(7);
  SwapTracks(2, 7);
  EXPECT_EQ(Slot(2), before7);
  EXPECT_EQ(TrackNames[2], "T7");
  EXPECT_EQ(Song.MixerTable.Volume[7], 20);
  EXPECT_EQ(UndoVars.UndoLevelSaved[1][7], 1);
  SwapTracks(2, 7);
  EXPECT_EQ(Slot(2), before2);
  EXPECT_EQ(Slot(7), before7);
  EXPECT_EQ(TrackNames[7], "T7");
  EXPECT_EQ(UndoVars.UndoLevelSaved[1][2], 1);
  EXPECT_EQ(UndoVars.UndoLevelSaved[1][7], 0);
}

TEST_F(TrackOperationsTest, EraseKeepsOrResetsTheSettings) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    // Each pass starts from empty lists, otherwise the second pass would add its notes to those
    // left by the first and the total of 1 would not hold.
    ResetEventLists();
    Tracks(2);
    Song.MixerTable.GeneratedTrackInfo[1][10] = 3;  // GenKind of track 2
    EraseTrack(2, keep);
    EXPECT_EQ(Song.TrackVars->EventCount[2], 0);
    EXPECT_EQ(TrackNames[2], keep ? "T2" : "");
    EXPECT_EQ(Song.TrackVars->Channel[2], keep ? 2 : 0);
    EXPECT_EQ(Song.MixerTable.GeneratedTrackInfo[1][10], keep ? 3 : 0);
    EXPECT_EQ(TotalEventCount, 1);
  }
}

// A destination with events is refused and keeps its own note. The empty slot 9 receives events
// and name, which brings the total from 2 to 3.
TEST_F(TrackOperationsTest, DuplicateNeedsAnEmptyDestination) {
  Tracks(2);
  EXPECT_FALSE(DuplicateTrack(1, 2));
  EXPECT_EQ(Pitch(2), 62);
  EXPECT_TRUE(DuplicateTrack(1, 9));
  EXPECT_EQ(Slot(9), Slot(1));
  EXPECT_EQ(TrackNames[9], "T1");
  EXPECT_EQ(TotalEventCount, 3);
}

TEST_F(TrackOperationsTest, TrackRangeTextBothWays) {
  struct Case {
    const char* text;
    std::vector<int> set;
  } parses[] = {{"1,2-4,5", {1, 2, 3, 4, 5}}, {"  7  ", {7}}, {"4-2", {}}, {"0,256", {}}, {"   ", {}},
                {"3,x,9", {3, 9}}, {"250-255", {250, 251, 252, 253, 254, 255}}};
  // Items that are no number, lie outside 1 to 255 or run backwards add nothing, and the other
  // items still count: "3,x,9" gives 3 and 9.
  for (const auto& c : parses) {
    SCOPED_TRACE(c.text);
    TTrackFlags flags;
    ParseTrackRange(flags, c.text);
    std::vector<int> got;
    for (int i = 0; i < 256; ++i)
      if (flags[static_cast<size_t>(i)]) got.push_back(i);
    EXPECT_EQ(got, c.set);
  }
  TTrackFlags flags{};
  // Runs are joined from two neighbours upwards, so 7 and 8 become "7-8" while 5 stands alone.
  for (int i : {1, 2, 3, 5, 7, 8}) flags[static_cast<size_t>(i)] = 1;
  std::string text;
  FormatTrackRange(flags, text);
  EXPECT_EQ(text, "1-3,5,7-8");
  flags.fill(0);
  FormatTrackRange(flags, text);
  EXPECT_EQ(text, "");
}

TEST_F(TrackOperationsTest, KeyChangeTransposesNotesButNotDrums) {
  EXPECT_EQ(KeyTonicPitchClass(1) - KeyTonicPitchClass(0), 7);  // C to G
  EXPECT_EQ(KeyTonicPitchClass(-7), KeyTonicPitchClass(5));      // Cb is B
  struct Case {
    int pitch, semitones, result;
  } pitches[] = {{60, 7, 67}, {60, -5, 55}, {125, 7, 125}, {110, 20, 122}, {3, -5, 3}, {127, 1, 127}, {0, -1, 0}};
  // A result outside 0 to 127 falls back to the original pitch moved by whole octaves only: 110 +
  // 20 is too high, so 110 + 12 gives 122, and 125 + 7 stays at 125.
  for (const auto& c : pitches) EXPECT_EQ(TransposedPitch(c.pitch, c.semitones), c.result) << c.pitch;
  Add(1, 0, 0x90, 60);
  Add(1, 10, 0x99, 36);  // the drum channel on a track without a fixed channel
  Add(2, 0, 0x90, 60);
  TrackNames[2] = "My Drums";
  RecountAllTrackEvents();
  ThruValue = 0xFFFFFF;
  TransposeMidiTracksForKey(7);
  EXPECT_EQ(Slot(1), (std::vector<test::Ev>{{0, 0x90, 67, 100, 10}, {10, 0x99, 36, 100, 10}}));
  EXPECT_EQ(Pitch(2), 60);
}

// The first merge fills the empty track 5, the second has to weave tick 100 between 0 and 200. The
// sources keep their events, and merging a track with itself is refused.
TEST_F(TrackOperationsTest, MergeCopiesBothTracksIntoTheBlankOneInTimeOrder) {
  Add(1, 0, 0x90, 60);
  Add(1, 200, 0x90, 62);
  Add(2, 100, 0x91, 61);
  RecountAllTrackEvents();
  ASSERT_TRUE(MergeTrackPair(1, 5, 5));
  ASSERT_TRUE(MergeTrackPair(2, 5, 5));
  std::vector<int32_t> times;
  for (const auto& e : Slot(5)) times.push_back(std::get<0>(e));
  EXPECT_EQ(times, (std::vector<int32_t>{0, 100, 200}));
  EXPECT_EQ(Song.TrackVars->EventCount[5], 3);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 2);
  EXPECT_FALSE(MergeTrackPair(5, 5, 5));
}

}  // namespace
}  // namespace vx
