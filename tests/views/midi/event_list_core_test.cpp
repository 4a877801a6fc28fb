/*
 * Checks the event list's paging and editing logic without a window: tests put events into the
 * shared Song track lists, fill a page of rows from them and compare rows, ordinals and raw event
 * bytes. ShowTrack picks one track, or all merged for 0, and a fill then loads Rows from a tick or
 * an ordinal. Edits go through a row and column of the filled page, so a fill has to come first.
 * Ordinals and Choice count from 1, Rows from 0.
 */
#include "views/midi/event_list_core.h"

#include <gtest/gtest.h>

#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {
namespace {

class EventListCore : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running on missing records. The loop writes
  // through Song.TrackVars, so it has to follow the allocation; track slots count from 1.
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetEventLists();
    for (int t = 1; t <= kTrackSlotCount; ++t) Song.TrackVars->TrackType[t] = 1;
  }
  // Returns the linked event itself, so a test can watch its bytes change under later edits.
  static EvPntr Add(int slot, uint8_t status, uint8_t b, uint8_t c, int32_t tick, uint16_t dur = 0) {
    return InsertEvent(slot, status, b, c, tick, dur, false);
  }
};

TEST_F(EventListCore, MergedOrderPutsEqualTicksByTrackAndAnEmptyTrackShowsTheEndRow) {
  TEventListCore l;
  l.ShowTrack(3);
  l.FillAtTime(0);
  EXPECT_EQ(l.MaxValid, 0);
  EXPECT_EQ(l.MaxUsed, 1);
  EXPECT_EQ(l.Rows[0].Cells[4], "(List End)");

  // Track 2's note goes in first, yet track 1's must be listed first at 480: ties go by track
  // number, not by insertion order.
  Add(2, 0x90, 60, 100, 480, 10);
  Add(1, 0x90, 62, 100, 480, 10);
  Add(1, 0xB0, 7, 100, 0);
  Add(2, 0xB1, 10, 64, 0);
  TEventListCore all;
  all.ShowTrack(0);
  all.FillAtTime(0);
  ASSERT_EQ(all.MaxValid, 4);
  const int tracks[] = {1, 2, 1, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(all.Rows[i].TrackNumber, tracks[i]) << i;
    EXPECT_EQ(all.Rows[i].Ordinal, i + 1);
  }
  // Starting at a time: the ordinal counts the events before it.
  all.FillAtTime(1);
  // Two events lie at tick 0, so the first one at or after tick 1 is number 3, track 1's note at
  // 480.
  EXPECT_EQ(all.Rows[0].Ordinal, 3);
  EXPECT_EQ(all.Rows[0].TrackNumber, 1);
}

TEST_F(EventListCore, PagingScrollsAndTheThumbAtTheBottomShowsTheLastEventsThenTheEndRow) {
  for (int i = 0; i < 100; ++i) Add(1 + i % 2, 0x90, 60, 100, i * 10, 5);
  TEventListCore l;
  l.ShowTrack(0);
  // Page sizes are held between 1 and 50: 60 gives 50 and 0 gives 1.
  struct Case { int rows; int want; } sizes[] = {{7, 7}, {60, 50}, {0, 1}};
  for (const auto& c : sizes) {
    l.SetPageRows(c.rows);
    EXPECT_EQ(l.MaxEvents, c.want);
  }
  l.SetPageRows(7);
  l.FillAtOrdinal(1);
  EXPECT_EQ(l.ScrollPosition(), 0);
  EXPECT_TRUE(l.ScrollDown());
  EXPECT_EQ(l.FirstOrdinal(), 2);
  EXPECT_TRUE(l.ScrollUp());
  EXPECT_FALSE(l.ScrollUp());
  l.PageDown();
  EXPECT_EQ(l.FirstOrdinal(), 8);
  l.PageUp();
  EXPECT_EQ(l.FirstOrdinal(), 1);
  l.ThumbTo(kEventScrollRange);
  // With 7 rows and 100 events the last page starts at 95: events 95 to 100 fill six rows and the
  // end row takes the seventh as number 101.
  EXPECT_EQ(l.FirstOrdinal(), 95);
  EXPECT_EQ(l.MaxValid, 6);
  EXPECT_EQ(l.Rows[6].Event, nullptr);
  EXPECT_EQ(l.Rows[6].Ordinal, 101);
  EXPECT_EQ(l.ScrollPosition(), kEventScrollRange);
  EXPECT_FALSE(l.ScrollDown());  // the last row holds the end row
  l.FillAtOrdinal(1);
  l.EndOfList();
  EXPECT_EQ(l.FirstOrdinal(), 95);
  EXPECT_EQ(l.Choice, 7);
  // Following playback: inside the page only the selection moves.
  l.FillAtOrdinal(1);
  // Events lie 10 ticks apart, so the first at or after 25 is the one at 30, the fourth row.
  EXPECT_TRUE(l.UpdateLocation(25));
  EXPECT_EQ(l.Choice, 4);
  EXPECT_EQ(l.FirstOrdinal(), 1);
  EXPECT_TRUE(l.UpdateLocation(500));
  EXPECT_EQ(l.Rows[0].Event->TimeStamp, 500);
}

// Following playback walks on from the last fill; each page is the one a
// fill from the song's start gives, also after an edit and after a move back.
TEST_F(EventListCore, FollowingPlaybackForwardShowsTheSamePagesAsAFreshFill) {
  for (int i = 0; i < 120; ++i) Add(1 + i % 3, 0x90, static_cast<uint8_t>(40 + i % 40), 100, (i / 2) * 20, 5);
  TEventListCore l, fresh;
  l.ShowTrack(0);
  fresh.ShowTrack(0);
  l.SetPageRows(5);
  fresh.SetPageRows(5);
  l.FillAtTime(0);
  const auto same = [&](int32_t tick) {
    SCOPED_TRACE(tick);
    // Recount makes the reference list forget its last position, so it counts from the song's
    // start while l carries on from its previous page.
    fresh.Recount();
    fresh.FillAtTime(tick);
    // A failed ASSERT leaves only this lambda; the remaining ticks are still compared.
    ASSERT_EQ(l.MaxValid, fresh.MaxValid);
    for (int r = 0; r < l.MaxUsed; ++r) {
      EXPECT_EQ(l.Rows[r].Event, fresh.Rows[r].Event) << r;
      EXPECT_EQ(l.Rows[r].Ordinal, fresh.Rows[r].Ordinal) << r;
      EXPECT_EQ(l.Rows[r].TrackNumber, fresh.Rows[r].TrackNumber) << r;
    }
  };
  for (int32_t tick : {200, 410, 800, 1180}) {
    l.UpdateLocation(tick);
    same(tick);
  }
  // An event put in before the page: the next fill walks from the start again.
  Add(2, 0x90, 90, 100, 300, 5);
  // The new event at 300 raises later ordinals by one: the first event at 900 goes from 91 to 92,
  // which a kept count would miss.
  l.Recount();
  l.Rebuild();
  l.UpdateLocation(900);
  same(900);
  // Back before the page.
  l.UpdateLocation(100);
  same(100);
  // The last event is at 1180, so this compares the pages past the end of the song.
  l.UpdateLocation(1500);
  same(1500);
}

TEST_F(EventListCore, TypedCellsAndKeypadWraps) {
  EvPntr note = Add(1, 0x92, 60, 100, 0, 0);
  EvPntr bend = Add(1, 0xE0, 0, 64, 10);
  EvPntr ch16 = Add(1, 0xBF, 7, 127, 20);
  TEventListCore l;
  l.ShowTrack(1);
  l.FillAtTime(0);
  // Columns used here: 2 time, 3 channel, 5 note or bend value, 6 second data byte, 7 duration.
  // Channels are typed as 1 to 16 but stored as 0 to 15, so "3" on status 0x92 changes nothing.
  // "D5" is note 62.
  struct Typed { int row, col; const char* text; TEventEdit want; } typed[] = {
      {0, 3, "0", TEventEdit::Nothing},      {0, 3, "17", TEventEdit::Nothing}, {0, 3, "x", TEventEdit::Nothing},
      {0, 3, "3", TEventEdit::Nothing},      {0, 5, "D5", TEventEdit::Changed}, {0, 6, "128", TEventEdit::Nothing},
      {0, 7, "240", TEventEdit::Changed},    {1, 5, "-8192", TEventEdit::Changed},
  };
  for (const auto& t : typed) EXPECT_EQ(l.CommitCell(t.row, t.col, t.text), t.want) << t.text;
  EXPECT_EQ(note->EventType, 0x92);
  EXPECT_EQ(note->ByteB, 62);
  EXPECT_EQ(note->Dur, 240);
  EXPECT_EQ(bend->ByteB, 0);
  EXPECT_EQ(bend->ByteC, 0);
  // A bend is stored as value + 8192, low seven bits in ByteB and high seven in ByteC: 8191 gives
  // 16383, or 127 and 127.
  EXPECT_EQ(l.CommitCell(1, 5, "8191"), TEventEdit::Changed);
  EXPECT_EQ(bend->ByteB, 127);
  EXPECT_EQ(bend->ByteC, 127);
  EXPECT_EQ(l.CommitCell(0, 3, "16"), TEventEdit::Changed);
  EXPECT_EQ(note->EventType, 0x9F);

  EXPECT_EQ(l.Nudge(2, 3, 1), TEventEdit::Changed);  // channel 16 -> 1
  EXPECT_EQ(ch16->EventType, 0xB0);
  EXPECT_EQ(l.Nudge(1, 5, 1), TEventEdit::Changed);  // 8191 -> -8192
  EXPECT_EQ(bend->ByteB, 0);
  EXPECT_EQ(bend->ByteC, 0);
  EXPECT_EQ(l.Nudge(2, 6, 1), TEventEdit::Changed);  // 127 -> 0
  EXPECT_EQ(ch16->ByteC, 0);
  note->Dur = 0;
  // Duration is an unsigned 16-bit field, so one step below 0 wraps to 65535.
  EXPECT_EQ(l.Nudge(0, 7, -1), TEventEdit::Changed);
  EXPECT_EQ(note->Dur, 65535);
  EXPECT_EQ(l.Nudge(0, 4, 1), TEventEdit::Nothing);

  // A typed time earlier than the row before moves the event up.
  EXPECT_EQ(l.CommitCell(2, 2, "1:1:5"), TEventEdit::TimeChanged);
  // TimeChanged means the event may now be out of order. Row 2 still refers to the page filled
  // before the edit, so the move comes before the next fill. The controller goes from 20 to 5,
  // between the note at 0 and the bend at 10.
  l.MoveRetimedEvent(2);
  EXPECT_EQ(Song.TrackEventHeads[1]->next->EventType, 0xB0);
  EXPECT_EQ(Song.TrackEventHeads[1]->next->TimeStamp, 5);
  l.FillAtTime(0);
  EXPECT_EQ(l.CommitCell(0, 2, "1:1:0"), TEventEdit::Nothing);  // the same time
}

TEST_F(EventListCore, DeletingTheOnlyEventEmptiesTheTrack) {
  Add(4, 0x90, 60, 100, 0, 10);
  TEventListCore l;
  l.ShowTrack(4);
  l.FillAtTime(0);
  // Taken before the delete, since losing its only event must also drop the track from the used
  // count.
  const uint8_t used = Song.TrackVars->UsedTrackCount;
  ASSERT_TRUE(l.DeleteEventAt(0, true, true));
  EXPECT_EQ(Song.TrackEventHeads[4], nullptr);
  EXPECT_EQ(Song.TrackVars->EventCount[4], 0);
  EXPECT_EQ(Song.TrackVars->UsedTrackCount, used - 1);
}

}  // namespace
}  // namespace vx
