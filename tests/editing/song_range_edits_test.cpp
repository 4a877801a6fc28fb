/*
 * Checks the song-wide range commands: cut, copy, paste with its modes and repetitions, slide, and
 * the list of recent From/Thru ranges. The tests fill one to two tracks, choose the tracks to work
 * on through CurrentTrack and Selected, and compare event times and counters afterwards. Copy or
 * cut fills the global song clipboard, which a later paste reads, so their order matters. The
 * length of the copied range, not the last event in it, sets the distance between repetitions.
 */
#include "editing/song_range_edits.h"

#include <gtest/gtest.h>

#include "core/dialog_globals.h"
#include "editing/clipboard_options.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

constexpr int32_t kBar = 1920;  // 4/4 at 480 PPQ

class SongRangeEditsTest : public test::EditingTest {
 protected:
  // The clipboard hooks and PasteNodes are globals that outlive a test, so they return to their
  // defaults before each one.
  void SetUp() override {
    EditingTest::SetUp();
    SongClipboardHooks = TSongClipboardHooks{};
    PasteNodes = false;
  }
  // Track 1: one note on every beat of bars 1..4; track 2: a note on each bar start.
  void TwoTracks() {
    // The notes run from 60 to 71 and start over, so a note tells its beat: bar 2 begins at i = 4
    // with note 64, which the cut test looks for at the front of the clipboard.
    for (int i = 0; i < 16; ++i) Add(1, i * 480, 0x90, static_cast<uint8_t>(60 + i % 12));
    for (int i = 0; i < 4; ++i) Add(2, i * kBar, 0x91, 40);
  }
  // Drops everything but the ticks, for tests where only the timing matters.
  static std::vector<int32_t> Times(int slot) {
    std::vector<int32_t> out;
    for (const auto& e : Slot(slot)) out.push_back(std::get<0>(e));
    return out;
  }
};

TEST_F(SongRangeEditsTest, CutWithAndWithoutGapOnlyTouchesTheSelectedTracks) {
  for (bool closeGap : {false, true}) {
    SCOPED_TRACE(closeGap);
    ResetEventLists();
    TwoTracks();
    // The current track counts as selected although its Selected flag is not set here.
    Song.TrackVars->CurrentTrack = 1;  // only track 1 is selected
    // The range runs from 1920 to 5759, so beats 4 to 11 of track 1 go, eight notes in all.
    CutMidiRangeToClipboard(kBar, 3 * kBar - 1, closeGap, true, false, false);
    EXPECT_EQ(ClipboardEventCount, 8);
    EXPECT_EQ(Chain(SongClipboard.First[1], SongClipboard.Last[1]).front(), (test::Ev{0, 0x90, 64, 100, 10}));
    EXPECT_EQ(SongClipboard.First[2], nullptr);
    std::vector<int32_t> expect = {0, 480, 960, 1440};
    // With the gap closed the rest moves back by the two bars cut out: the note at 12 * 480 = 5760
    // lands on 1920.
    for (int i = 12; i < 16; ++i) expect.push_back(i * 480 - (closeGap ? 2 * kBar : 0));
    EXPECT_EQ(Times(1), expect);
    EXPECT_EQ(Times(2), (std::vector<int32_t>{0, kBar, 2 * kBar, 3 * kBar})) << "unselected tracks keep their timing";
    EXPECT_EQ(Song.TrackVars->EventCount[1], 8);
    // 16 + 4 notes less the 8 on the clipboard.
    EXPECT_EQ(TotalEventCount, 12);
  }
}

TEST_F(SongRangeEditsTest, PasteModesAndRepetitions) {
  struct Case {
    // Mode 4 merges and moves nothing. Mode 2 opens a gap on the selected track alone: two
    // repetitions of 1000 ticks push its note from 2000 to 4000, and track 2 stays at 5000. Mode 3
    // opens the gap on the unselected track too, so 5000 becomes 6000.
    uint8_t mode;
    int32_t reps;
    std::vector<int32_t> track1;
    std::vector<int32_t> track2;
  } cases[] = {
      // Overwrite is the caller's delete plus a merge: here the merge alone (mode 4) and the gap modes.
      {4, 3, {0, 100, 1000, 1100, 2000, 2000, 2100, 3000, 3100}, {5000}},
      {2, 2, {0, 100, 1000, 1100, 2000, 2100, 2000 + 2000}, {5000}},
      {3, 1, {0, 100, 1000, 1100, 2000 + 1000}, {5000 + 1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ResetEventLists();
    ClearSongClipboard();
    Add(1, 0, 0x90, 60);
    Add(1, 100, 0x90, 61);
    Add(1, 2000, 0x90, 70);
    Add(2, 5000, 0x91, 40);
    Song.TrackVars->CurrentTrack = 1;
    // The range 0..999 makes the clipboard 1000 ticks long though its last note is at 100, so
    // repetitions pasted at 1000 follow at 2000 and 3000.
    CopyMidiRangeToClipboard(0, 999, false, true, false);
    ASSERT_EQ(ClipboardEventCount, 2);
    const int32_t total = TotalEventCount;
    ASSERT_TRUE(PasteMidiClipboard(1000, c.reps, false, kMaxSongTick, c.mode));
    const std::vector<int32_t>& want = c.track1;
    EXPECT_EQ(Times(1), want);
    EXPECT_EQ(Times(2), c.track2);
    EXPECT_EQ(TotalEventCount, total + 2 * c.reps);
    EXPECT_EQ(Song.TrackVars->EventCount[1], static_cast<int32_t>(want.size()));
  }
}

TEST_F(SongRangeEditsTest, PasteIntoAnEmptySlotMakesAPlayingMidiTrack) {
  Add(3, 10, 0x92, 50);
  Song.TrackVars->CurrentTrack = 3;
  CopyMidiRangeToClipboard(0, 99, false, true, false);
  // The copy has to come before this delete, which empties the slot the paste goes back into.
  DeleteTrackEventsInRange(0, 99, 3, false);
  // Type and play state are set to other values first, so the paste must change them to 1 and 2
  // itself. The note at 10 then lands at 500 + 10.
  Song.TrackVars->TrackType[3] = 2;
  Song.TrackVars->PlayState[3] = 1;
  ASSERT_TRUE(PasteMidiClipboard(500, 1, false, kMaxSongTick, 1));
  EXPECT_EQ(Song.TrackVars->TrackType[3], 1);
  EXPECT_EQ(Song.TrackVars->PlayState[3], 2);
  EXPECT_EQ(Slot(3), (std::vector<test::Ev>{{510, 0x92, 50, 100, 10}}));
}

TEST_F(SongRangeEditsTest, RepetitionsThatWouldPassTheLastTickStopThere) {
  Add(1, 0, 0x90, 60);
  Add(1, 1000, 0x90, 61);
  Song.TrackVars->CurrentTrack = 1;
  CopyMidiRangeToClipboard(0, 1999, false, true, false);
  // 65,535 repetitions of 2,000 ticks would reach tick 131 million.
  ASSERT_TRUE(PasteMidiClipboard(16777215 - 3000, 65535, false, kMaxSongTick, 4));
  const auto times = Times(1);
  ASSERT_FALSE(times.empty());
  EXPECT_LE(times.back(), kMaxSongTick);
  // The paste starts at 16774215. The second repetition puts its later note exactly on the last
  // tick, 16777215; a third would begin at 16778215 and is left out.
  EXPECT_EQ(times.back(), 16777215 - 3000 + 2000 + 1000);
  // The end tick is worked out for all repetitions, without the limit that the paste itself keeps.
  EXPECT_EQ(PasteEndTick(16777215 - 3000, 65535), int64_t{16777215} - 3000 + int64_t{65535} * 2000 - 1);
}

TEST_F(SongRangeEditsTest, OneTrackPasteNeedsExactlyOneSelectedTrack) {
  Add(1, 0, 0x90, 60);
  Song.TrackVars->CurrentTrack = 1;
  CopyMidiRangeToClipboard(0, 99, false, true, false);
  Song.TrackVars->Selected[4] = true;
  // Track 1 is current and track 4 is selected, which makes two tracks, so the paste is refused
  // and track 1 stays as it was.
  EXPECT_FALSE(PasteMidiClipboard(100, 1, true, kMaxSongTick, 4));
  EXPECT_EQ(Times(1), (std::vector<int32_t>{0}));
  Song.TrackVars->Selected[4] = false;
  // Now track 4 is the one target and receives what was copied from track 1, repeated every 100
  // ticks.
  Song.TrackVars->CurrentTrack = 4;
  EXPECT_TRUE(PasteMidiClipboard(100, 2, true, kMaxSongTick, 4));
  EXPECT_EQ(Times(4), (std::vector<int32_t>{100, 200}));
}

TEST_F(SongRangeEditsTest, SlideMovesTheRangeOfSelectedTracksWithinTheSong) {
  TwoTracks();
  Song.TrackVars->CurrentTrack = 2;
  // The range ends one tick before bar 3, so of the four bar starts just the one at 1920 moves, to
  // 2040.
  SlideSelectedTracks(120, kBar, 2 * kBar - 1, false);
  EXPECT_EQ(Times(2), (std::vector<int32_t>{0, kBar + 120, 2 * kBar, 3 * kBar}));
  SlideSelectedTracks(-20000, 0, 10, false);
  EXPECT_EQ(Times(2).front(), 0) << "times stay at or after the song start";
}

TEST_F(SongRangeEditsTest, RecentRangesKeepFifteenDistinctNonEmptyRanges) {
  ClipOpts.RecentRangeCount = 0;
  FromValue = ThruValue = 50;
  PushRecentFromThru();
  EXPECT_EQ(ClipOpts.RecentRangeCount, 0) << "an empty range is never recorded";
  FromValue = 0;
  ThruValue = 100;
  PushRecentFromThru();
  PushRecentFromThru();
  EXPECT_EQ(ClipOpts.RecentRangeCount, 1) << "the same range twice is recorded once";
  // With 0..100 already recorded, these fifteen make sixteen ranges. The list runs from oldest to
  // newest, so dropping 0..100 leaves From 1 at index 0 and From 15 at index 14.
  for (int i = 1; i <= 15; ++i) {
    FromValue = i;
    ThruValue = 1000 + i;
    PushRecentFromThru();
  }
  EXPECT_EQ(ClipOpts.RecentRangeCount, 15);
  EXPECT_EQ(ClipOpts.RecentRanges[0].From, 1) << "the sixteenth drops the oldest";
  EXPECT_EQ(ClipOpts.RecentRanges[14].From, 15);
}

}  // namespace
}  // namespace vx
