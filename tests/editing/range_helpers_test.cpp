/*
 * Checks the routines that copy, move, delete, slide and count the events of a track slot within a
 * tick range. The tests fill slots through the fixture's Add, run a routine, and compare the slot,
 * the chain taken out of it and the event counters by value. Copy and move hand their result back
 * through chain variables, and the test then owns that chain and has to free it. The shared state
 * is the global song with its heads, tails, cursors and counts, so a copy is preceded by a chase
 * that sets the cursor it is given.
 */
#include "editing/range_helpers.h"

#include <gtest/gtest.h>

#include "tests/editing/editing_fixture.h"
#include "tests/support/error_box_stub.h"

namespace vx {
namespace {

// The copy takes these chain variables as current, first, last, but the move takes them as last,
// first, current. All three have the same type, so the compiler does not notice a swapped pair.
class RangeHelpersTest : public test::EditingTest {
 protected:
  // Slot 1: notes at 0, 100, 200, 300 (notes 60..63).
  void FourNotes() {
    for (int i = 0; i < 4; ++i) Add(1, i * 100, 0x90, static_cast<uint8_t>(60 + i));
  }
  EvPntr first = nullptr, last = nullptr, current = nullptr;
};

// Both ranges miss by one tick: 301 starts just after the last note at 300, and -1 ends just
// before the first note at 0. This pins both range ends.
TEST_F(RangeHelpersTest, RangesOutsideTheSlotLeaveTheChainVariablesUntouched) {
  FourNotes();
  // A local record whose address stands in for earlier chain values, so any write by the routines
  // shows up in the comparisons below. It lives on the stack and must not be freed.
  EvRec sentinel{};
  struct Case {
    int32_t from, thru;
  } cases[] = {{301, 500}, {-50, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    first = last = current = &sentinel;
    ChaseAllTracks(c.from);
    EXPECT_FALSE(CopyTrackEventsToChain(kCopyAbsolute, c.from, c.thru, true, true, false, Song.TrackEventCursors[1],
                                        Song.TrackEventHeads[1], Song.TrackEventTails[1], current, first, last));
    MoveTrackEventsToChain(kCopyToUndoLevel, c.from, c.thru, true, true, false, last, first, current, 1);
    DeleteTrackEventsInRange(c.from, c.thru, 1, false);
    EXPECT_EQ(first, &sentinel);
    EXPECT_EQ(last, &sentinel);
    EXPECT_EQ(current, &sentinel);
    EXPECT_EQ(Slot(1).size(), 4u);
    EXPECT_EQ(Song.TrackVars->EventCount[1], 4);
  }
}

TEST_F(RangeHelpersTest, CopyKindsMakeTimesRelativeOrKeepThemAndCountWhereTheyBelong) {
  FourNotes();
  for (uint8_t kind : {kCopyToClipboard, kCopyToUndoLevel, kCopyAbsolute}) {
    SCOPED_TRACE(kind);
    // The clipboard kind comes first and leaves 2 here. Without this reset the undo and absolute
    // kinds, which must add nothing, would still find 2.
    ClipboardEventCount = 0;
    ChaseAllTracks(100);
    first = last = current = nullptr;
    ASSERT_TRUE(CopyTrackEventsToChain(kind, 100, 250, true, true, false, Song.TrackEventCursors[1],
                                       Song.TrackEventHeads[1], Song.TrackEventTails[1], current, first, last));
    // The range 100..250 takes the notes at 100 and 200. The absolute kind keeps those times; the
    // other two subtract the range start and give 0 and 100.
    const int32_t base = kind == kCopyAbsolute ? 0 : 100;
    EXPECT_EQ(Chain(first, last),
              (std::vector<Ev>{{100 - base, 0x90, 61, 100, 10}, {200 - base, 0x90, 62, 100, 10}}));
    EXPECT_EQ(last->next, nullptr);
    EXPECT_EQ(current, last);
    EXPECT_EQ(ClipboardEventCount, kind == kCopyToClipboard ? 2 : 0);
    // The note at 300 lies past Thru, so the cursor ends on 200 and not on the last event of the
    // slot.
    EXPECT_EQ(Song.TrackEventCursors[1]->TimeStamp, 200) << "the cursor stays on the last event examined";
    EvPntr w = nullptr;
    // The copies are records of their own: freeing them leaves all four notes in the slot, as
    // checked after the loop.
    FreeEventRange(w, first, last, false);
  }
  EXPECT_EQ(Slot(1).size(), 4u);
}

// With a single event the head and the tail are the same record, so the move has to clear the slot
// and also cut the moved record loose as a chain of one.
TEST_F(RangeHelpersTest, MovingTheOnlyEventEmptiesTheSlot) {
  Add(2, 50, 0x90, 60);
  MoveTrackEventsToChain(kCopyToUndoLevel, 0, 100, true, true, false, last, first, current, 2);
  EXPECT_EQ(Song.TrackEventHeads[2], nullptr);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 0);
  EXPECT_EQ(RangeHelpersVars.MovedEventCount, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, last);
  EXPECT_EQ(first->next, nullptr);
  // The moved record is no longer reachable from the slot, so the test frees it here.
  FreeEvRec(first);
}

TEST_F(RangeHelpersTest, MovingTheLastEventsMakesThePredecessorTheLast) {
  FourNotes();
  // This matches the From of the move, because the clipboard kind stores times relative to the
  // range start: 200 becomes 0 and 300 becomes 100.
  ClipboardFrom = 200;
  MoveTrackEventsToChain(kCopyToClipboard, 200, 400, true, true, false, last, first, current, 1);
  EXPECT_EQ(Slot(1), (std::vector<Ev>{{0, 0x90, 60, 100, 10}, {100, 0x90, 61, 100, 10}}));
  EXPECT_EQ(Song.TrackEventTails[1]->TimeStamp, 100);
  EXPECT_EQ(Song.TrackEventTails[1]->next, nullptr);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 2);
  EXPECT_EQ(ClipboardEventCount, 2);
  // Events that moved to the clipboard leave the song total, so 4 - 2 = 2 remain.
  EXPECT_EQ(TotalEventCount, 2);
  EXPECT_EQ(Chain(first, last), (std::vector<Ev>{{0, 0x90, 62, 100, 10}, {100, 0x90, 63, 100, 10}}));
  EvPntr w = nullptr;
  FreeEventRange(w, first, last, false);
}

// Copy and move get the same range and the same flags, so the different treatment of controller 7
// comes from the routines themselves. The note at 20 fails the filter and stays in the slot in
// both cases.
TEST_F(RangeHelpersTest, WithTheFilterAMoveTakesPassingNodeControllersButACopyDoesNot) {
  Add(1, 0, 0xB0, 7, 90);    // volume: a node controller
  Add(1, 10, 0xB0, 10, 64);  // pan: not one
  Add(1, 20, 0x90, 60);
  FilterVars.DataFilter->Note = false;  // the filter passes controllers only
  ChaseAllTracks(0);
  ASSERT_TRUE(CopyTrackEventsToChain(kCopyAbsolute, 0, 100, true, false, true, Song.TrackEventCursors[1],
                                     Song.TrackEventHeads[1], Song.TrackEventTails[1], current, first, last));
  EXPECT_EQ(Chain(first, last), (std::vector<Ev>{{10, 0xB0, 10, 64, 10}}));
  EvPntr w = nullptr;
  FreeEventRange(w, first, last, false);
  // The copied records are gone by now, so the chain variables start again from null before the
  // move fills them.
  first = last = current = nullptr;
  MoveTrackEventsToChain(kCopyToUndoLevel, 0, 100, true, false, true, last, first, current, 1);
  EXPECT_EQ(Chain(first, last), (std::vector<Ev>{{0, 0xB0, 7, 90, 10}, {10, 0xB0, 10, 64, 10}}));
  EXPECT_EQ(Slot(1), (std::vector<Ev>{{20, 0x90, 60, 100, 10}}));
  FreeEventRange(w, first, last, false);
}

TEST_F(RangeHelpersTest, DeleteWithTheFilterKeepsWhatFailsItAndKeepsCountsRight) {
  FourNotes();
  Add(1, 150, 0xC0, 5, 0, 0);
  // With Patch off the program change at 150 fails the filter and survives, while the notes at 100
  // and 200 around it go: 5 - 2 = 3 events stay.
  FilterVars.DataFilter->Patch = false;
  DeleteTrackEventsInRange(100, 250, 1, true);
  EXPECT_EQ(Slot(1), (std::vector<Ev>{{0, 0x90, 60, 100, 10}, {150, 0xC0, 5, 0, 0}, {300, 0x90, 63, 100, 10}}));
  EXPECT_EQ(Song.TrackVars->EventCount[1], 3);
  EXPECT_EQ(TotalEventCount, 3);
  // The second delete ignores the filter and empties the slot. The derived values, used tracks and
  // end tick, must then fall back to 0 as well.
  DeleteTrackEventsInRange(0, 1000, 1, false);
  EXPECT_EQ(Song.TrackEventHeads[1], nullptr);
  EXPECT_EQ(Song.TrackVars->UsedTrackCount, 0);
  EXPECT_EQ(Song.TimeVars->EndTick, 0);
}

TEST_F(RangeHelpersTest, DeleteInferredBarClicksTakesPitchClassSevenOnly) {
  // The value serves as tick and as note number. 67 and 79 both leave 7 when divided by 12, while
  // 60 leaves 0 and 64 leaves 4. 64 is added last but is expected in tick order.
  for (uint8_t n : {60, 67, 79, 64}) Add(3, n, 0x90, n);
  EXPECT_EQ(DeleteInferredBarClicks(0, 1000, 3), 2);
  EXPECT_EQ(Slot(3), (std::vector<Ev>{{60, 0x90, 60, 100, 10}, {64, 0x90, 64, 100, 10}}));
  EXPECT_EQ(DeleteInferredBarClicks(0, 1000, 4), 0);
}

TEST_F(RangeHelpersTest, SlideFarBackPilesEventsAtTickZeroBeforeExistingOnes) {
  Add(1, 0, 0x90, 50);
  Add(1, 100, 0x90, 61);
  Add(1, 200, 0x90, 62);
  // The notes at 100 and 200 would land at -400 and -300, so both stop at 0. They keep their
  // order, 61 before 62, and go ahead of note 50, which was already at 0.
  SlideTrackEvents(1, -500, 100, false, 200);
  EXPECT_EQ(Slot(1), (std::vector<Ev>{{0, 0x90, 61, 100, 10}, {0, 0x90, 62, 100, 10}, {0, 0x90, 50, 100, 10}}));
  EXPECT_EQ(Song.TrackVars->EventCount[1], 3);
  // All three notes are at tick 0 now, and the slide takes them to 16777215, which is 2^24 - 1,
  // the highest tick 24 bits can hold.
  SlideTrackEvents(1, 16777215, 0, false, 0);
  EXPECT_EQ(Song.TrackEventTails[1]->TimeStamp, 16777215) << "times stay within 24 bits";
  EXPECT_EQ(Song.TrackVars->EventCount[1], 3);
}

TEST_F(RangeHelpersTest, RecountLeavesCursorsOnTheLastEventsAndCountsEverySlot) {
  FourNotes();
  // An event in slot 60 adds to the total, 4 + 1 = 5, but the used track count and the last used
  // track below stay at 1.
  Add(60, 5, 0x90, 1);
  // Wrong counts are planted on purpose, so the recount has to build them from the lists and
  // cannot pass by leaving them alone.
  Song.TrackVars->EventCount[1] = 99;
  TotalEventCount = 0;
  RecountAllTrackEvents();
  EXPECT_EQ(Song.TrackVars->EventCount[1], 4);
  EXPECT_EQ(Song.TrackVars->EventCount[60], 1);
  EXPECT_EQ(TotalEventCount, 5);
  EXPECT_EQ(Song.TrackVars->UsedTrackCount, 1);
  EXPECT_EQ(Song.TrackVars->LastUsedTrack, 1);
  EXPECT_EQ(Song.TrackEventCursors[1], Song.TrackEventTails[1]);
  EXPECT_EQ(CountChainEvents(0, Song.TrackEventHeads[1], Song.TrackEventTails[1]), 4);
  EXPECT_EQ(CountChainEvents(0, nullptr, nullptr), 0);
}

TEST_F(RangeHelpersTest, CopiedTextEventsOwnTheirText) {
  std::string text = "hello";
  const uint16_t index = AddPoolText(text);
  EvPntr e = Add(1, 10, kTextEventType, 0, 0, 0);
  // For a text event Dur holds an index into the text pool, not a length. The copy must get an
  // index of its own; with a shared one, freeing the copy would take the text away from the event
  // still in the slot.
  e->Dur = index;
  ChaseAllTracks(0);
  ASSERT_TRUE(CopyTrackEventsToChain(kCopyAbsolute, 0, 100, true, true, false, Song.TrackEventCursors[1],
                                     Song.TrackEventHeads[1], Song.TrackEventTails[1], current, first, last));
  EXPECT_NE(first->Dur, index);
  EXPECT_STREQ(GetPoolText(first->Dur), "hello");
  EvPntr w = nullptr;
  FreeEventRange(w, first, last, false);
  EXPECT_STREQ(GetPoolText(index), "hello");
}

// Track 5 is both current and selected but adds one to the result. Track 9 adds the other, with
// type 2.
TEST_F(RangeHelpersTest, CountSelectedTracksCountsTheCurrentTrack) {
  Song.TrackVars->CurrentTrack = 5;
  Song.TrackVars->Selected[5] = true;
  Song.TrackVars->Selected[9] = true;
  Song.TrackVars->TrackType[9] = 2;
  EXPECT_EQ(CountSelectedMidiTracks(), 2);
}

TEST(CheckThruNotLessThanFromTest, RefusesOnlyAThruBeforeFromAndSaysSo) {
  // Static, so the hook's lambda can write to it without a capture.
  static std::string shown;
  const TErrorBoxHook previous = SetErrorBoxHook([](const std::string& text, const std::string&) { shown = text; });
  struct Case { int32_t from, thru; bool ok; };
  // Equal values pass, and 960..959 is the smallest step back that is refused.
  for (const Case c : {Case{0, 0, true}, Case{480, 960, true}, Case{960, 959, false}, Case{16777215, 0, false}}) {
    // Cleared for every case, so that an accepted pair proves that no message was shown.
    shown.clear();
    EXPECT_EQ(CheckThruNotLessThanFrom(c.from, c.thru), c.ok) << c.from << ".." << c.thru;
    EXPECT_EQ(shown, c.ok ? "" : "Thru can't be less than From.");
  }
  // The hook is global, so the previous one goes back in before other tests run.
  SetErrorBoxHook(previous);
}

}  // namespace
}  // namespace vx
