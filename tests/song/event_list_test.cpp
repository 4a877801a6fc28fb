/*
 * Exercises the event chains of the track slots, together with the counts, cursors and song end
 * kept beside them. Tests fill a slot with InsertEvent, or build a batch in the scratch list and
 * merge it, then read the chain back as (tick, note) pairs. All of this state is global, so loops
 * that build tracks call ResetEventLists before each case. Later tests look events up by position,
 * copy them to and from BigEvent, chase the cursors to a tick and check how text and sysex events
 * refer to data held outside the node. A few cover neighbouring helpers such as note names and
 * overview file names.
 */
#include "song/event_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/event_pool.h"
#include "core/note_names.h"
#include "core/window_handles.h"
#include "event_list_fixture.h"
#include "song/event_payload.h"
#include "tests/support/error_box_stub.h"

namespace vx {
namespace {

using Ev = std::vector<std::pair<int32_t, uint8_t>>;
using test::EventListTest;

TEST_F(EventListTest, InsertEvent_IntoEmptySlotCountsTheTrack) {
  // The first event in an empty slot raises the used count, here 2 to 3, for slot 60 as well.
  // LastUsedTrack only grows and ignores slot 60: 3 becomes 5 for slot 5, 9 stays 9, and slot 60
  // leaves 3.
  struct Case {
    int slot;
    uint8_t lastUsedBefore;
    uint8_t lastUsedAfter;
  } cases[] = {{5, 3, 5}, {5, 9, 9}, {60, 3, 3}};
  for (const Case& c : cases) {
    ResetEventLists();
    Song.TrackVars->LastUsedTrack = c.lastUsedBefore;
    Song.TrackVars->UsedTrackCount = 2;
    EvPntr e = InsertEvent(c.slot, 0x90, 60, 100, 480, 120, false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Song.TrackEventHeads[c.slot], e);
    EXPECT_EQ(Song.TrackEventTails[c.slot], e);
    EXPECT_EQ(Song.TrackVars->EventCount[c.slot], 1);
    EXPECT_EQ(TotalEventCount, 1);
    EXPECT_EQ(Song.TrackVars->UsedTrackCount, 3) << "slot " << c.slot;
    EXPECT_EQ(Song.TrackVars->LastUsedTrack, c.lastUsedAfter) << "slot " << c.slot;
    // The song end is the start tick of the event; its length of 120 is not added.
    EXPECT_EQ(Song.TimeVars->EndTick, 480);
  }
}

TEST_F(EventListTest, InsertEvent_KeepsTimeOrderAndPutsSameTimeBeforeExisting) {
  InsertEvent(2, 0x90, 1, 100, 100, 10, false);
  InsertEvent(2, 0x90, 2, 100, 300, 10, false);
  InsertEvent(2, 0x90, 3, 100, 200, 10, false);
  InsertEvent(2, 0x90, 4, 100, 100, 10, false);  // same time as note 1
  InsertEvent(2, 0x90, 5, 100, 0, 10, false);
  InsertEvent(2, 0x90, 6, 100, 300, 10, false);  // same time as the last
  // A new event goes ahead of those already at its tick, so note 4 precedes note 1. Note 6
  // precedes note 2 for the same reason, which leaves note 2 as the tail although it was inserted
  // earlier.
  EXPECT_EQ(Events(2), (Ev{{0, 5}, {100, 4}, {100, 1}, {200, 3}, {300, 6}, {300, 2}}));
  EXPECT_EQ(Song.TrackVars->EventCount[2], 6);
  EXPECT_EQ(TotalEventCount, 6);
  EXPECT_EQ(Song.TrackVars->UsedTrackCount, 1);
  EXPECT_EQ(Song.TrackEventTails[2]->next, nullptr);
}

TEST_F(EventListTest, InsertEvent_TextEventGetsNoLengthAndScoreBitsAreStored) {
  // The Dur field of a type 127 event refers to its text in the text pool, so the length 77 passed
  // here must not be stored there. The note inserted below keeps its 77.
  EvPntr t = InsertEvent(1, 127, 0, 0, 0, 77, false);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Dur, 0);
  InsertEventWithScoreBits(1, 0x90, 60, 90, 10, 77, 0xBEEF, false);
  EXPECT_EQ(Song.TrackEventTails[1]->Dur, 77);
  EXPECT_EQ(Song.TrackEventTails[1]->ScoreBits, 0xBEEFu);
}

TEST_F(EventListTest, InsertEvent_RechasesEverySlotToThePosition) {
  InsertEvent(1, 0x90, 1, 100, 100, 10, false);
  InsertEvent(1, 0x90, 2, 100, 500, 10, false);
  InsertEvent(3, 0x90, 3, 100, 50, 10, false);
  // Inserting into slot 4 moves the cursors of the other filled slots too. With the position at
  // 200, slot 1 stops at its event at 500 with flag 1, while slot 3 has nothing later than 50 and
  // gets flag 0.
  Song.TimeVars->CurrentTick = 200;
  InsertEvent(4, 0x90, 4, 100, 900, 10, false);
  EXPECT_EQ(Song.TrackEventCursors[1]->ByteB, 2);
  EXPECT_EQ(TrackChaseFlags[1], 1);
  EXPECT_EQ(Song.TrackEventCursors[3]->ByteB, 3);  // nothing at or after: the last event
  EXPECT_EQ(TrackChaseFlags[3], 0);
  EXPECT_EQ(Song.TrackEventCursors[4]->ByteB, 4);
}

TEST_F(EventListTest, InsertEvent_NotifyPostsSongUpdatedThenDataChanged) {
  std::vector<std::pair<uint32_t, WPARAM>> got;
  // The callback holds a reference to the local vector, so the target has to be unregistered
  // before the test returns.
  MainWindowHandle = RegisterMessageTarget([&](uint32_t msg, WPARAM w, LPARAM) {
    got.emplace_back(msg, w);
    return LRESULT(0);
  });
  InsertEvent(1, 0x90, 60, 100, 0, 10, false);
  // Notifications are posted, not delivered inside InsertEvent. Without this dispatch the empty
  // vector would prove nothing about the call made with notify off.
  DispatchPostedMessages();
  EXPECT_TRUE(got.empty());
  InsertEvent(1, 0x90, 60, 100, 0, 10, true);
  DispatchPostedMessages();
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, WPARAM>>{{WM_USER + 101, 0}, {WM_USER + 10, 1}}));
  UnregisterMessageTarget(MainWindowHandle);
  MainWindowHandle = NullWindow;
}

TEST_F(EventListTest, InsertEvent_WithoutMemoryChangesNothing) {
  InsertEvent(1, 0x90, 60, 100, 0, 10, false);
  // With 0 the next allocation already fails; -1 turns the failure off again. The failed insert
  // was meant for tick 900, so an end tick still at 0 shows that counts and song end change only
  // once a record exists.
  SetEventPoolFailAfter(0);
  EXPECT_EQ(InsertEvent(1, 0x90, 61, 100, 900, 10, false), nullptr);
  EXPECT_EQ(InsertEventCopy(Song.TrackEventHeads[1], 1, Song.TrackEventHeads[1], false), nullptr);
  SetEventPoolFailAfter(-1);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 1);
  EXPECT_EQ(TotalEventCount, 1);
  EXPECT_EQ(Song.TimeVars->EndTick, 0);
}

TEST_F(EventListTest, InsertEvent_LeavesATakeInTheScratchListAlone) {
  // The scratch list stands for a recorded take waiting to be merged. InsertEvent must link its
  // record without going through that list, or the take would be lost or mixed into slot 2.
  BuildScratch({{0, 40}, {480, 41}});
  const EvPntr head = ScratchHead, tail = ScratchTail;
  ASSERT_NE(InsertEvent(2, 0x90, 60, 100, 240, 10, false), nullptr);
  EXPECT_EQ(ScratchHead, head);
  EXPECT_EQ(ScratchTail, tail);
  EXPECT_EQ(ScratchHead->next, ScratchTail);
  EXPECT_EQ(Events(2), (Ev{{240, 60}}));
  // The take still merges whole into its track afterwards.
  MergeScratchIntoTrack(1, true);
  EXPECT_EQ(Events(1), (Ev{{0, 40}, {480, 41}}));
}

TEST_F(EventListTest, MergeScratchIntoTrack_SameTimeOrderFollowsAfterEqual) {
  struct Case {
    bool afterEqual;
    Ev expected;
  } cases[] = {
      {false, Ev{{0, 10}, {100, 20}, {100, 1}, {200, 2}, {200, 30}, {300, 3}}},
      {true, Ev{{0, 10}, {100, 1}, {100, 20}, {200, 2}, {200, 30}, {300, 3}}},
  };
  for (const Case& c : cases) {
    ResetEventLists();
    InsertEvent(7, 0x90, 1, 100, 100, 10, false);
    InsertEvent(7, 0x90, 2, 100, 200, 10, false);
    InsertEvent(7, 0x90, 3, 100, 300, 10, false);
    BuildScratch({{0, 10}, {100, 20}, {200, 30}});
    // The flag decides ties only. With false the batch's notes 20 and 30 land before the slot's
    // notes at 100 and 200, with true after them; untied events are ordered by tick either way.
    MergeScratchIntoTrack(7, c.afterEqual);
    if (!c.afterEqual) {
      // The batch's 200 goes before the slot's 200 as well.
      EXPECT_EQ(Events(7), (Ev{{0, 10}, {100, 20}, {100, 1}, {200, 30}, {200, 2}, {300, 3}}));
    } else {
      EXPECT_EQ(Events(7), c.expected);
    }
    // The merged records now belong to the track, so the scratch list must let go of them.
    // BuildScratch also relies on an empty head to start a new batch.
    EXPECT_EQ(ScratchHead, nullptr);
    EXPECT_EQ(ScratchCursor, nullptr);
    EXPECT_EQ(Song.TrackEventTails[7]->next, nullptr);
    // The merge leaves the counts to its caller.
    EXPECT_EQ(Song.TrackVars->EventCount[7], 3);
  }
}

TEST_F(EventListTest, MergeScratchIntoTrack_AppendedBatchRaisesSongEndOnlyForPlayedSlots) {
  struct Case {
    uint8_t playState;
    int32_t endTick;
  } cases[] = {{0, 100}, {1, 900}, {2, 900}};
  for (const Case& c : cases) {
    ResetEventLists();
    // Cleared by hand so that a 900 reached in an earlier case cannot satisfy this one.
    Song.TimeVars->EndTick = 0;
    InsertEvent(4, 0x90, 1, 100, 100, 10, false);
    // Set after the first insert and before the merge. In the state 0 case the slot still counted
    // as played when note 1 went in, so the end is 100 and the appended batch must not raise it to
    // 900.
    Song.TrackVars->PlayState[4] = c.playState;
    BuildScratch({{500, 2}, {900, 3}});
    MergeScratchIntoTrack(4, false);
    EXPECT_EQ(Song.TimeVars->EndTick, c.endTick) << "play state " << int(c.playState);
    EXPECT_EQ(Events(4), (Ev{{100, 1}, {500, 2}, {900, 3}}));
    EXPECT_EQ(Song.TrackEventTails[4]->ByteB, 3);
  }
}

TEST_F(EventListTest, MergeScratchIntoTrack_InterleavesAndFillsAnEmptySlot) {
  BuildScratch({{10, 1}, {20, 2}});
  MergeScratchIntoTrack(9, false);
  EXPECT_EQ(Events(9), (Ev{{10, 1}, {20, 2}}));
  // The merge does not count events, so the test brings the count in line with the chain by hand,
  // here and after the second merge.
  Song.TrackVars->EventCount[9] = 2;
  // This batch starts before the slot's head and ends after its tail, so head and tail must both
  // move, and its middle event has to go between two existing ones.
  BuildScratch({{5, 3}, {15, 4}, {25, 5}});
  MergeScratchIntoTrack(9, false);
  EXPECT_EQ(Events(9), (Ev{{5, 3}, {10, 1}, {15, 4}, {20, 2}, {25, 5}}));
  EXPECT_EQ(Song.TrackEventHeads[9]->ByteB, 3);
  EXPECT_EQ(Song.TrackEventTails[9]->ByteB, 5);
  Song.TrackVars->EventCount[9] = 5;
}

TEST_F(EventListTest, InsertEventCopy_CorrectsTheSideToKeepTimeOrder) {
  InsertEvent(1, 0x90, 1, 100, 100, 10, false);
  InsertEvent(1, 0x90, 2, 100, 200, 10, false);
  EvPntr first = Song.TrackEventHeads[1];
  EvPntr second = Song.TrackEventTails[1];
  // One local record serves as the source of every copy and is changed between calls. Earlier
  // copies keep their values because each call links a record of its own.
  EvRec src = *first;
  src.ByteB = 9;
  src.TimeStamp = 150;
  // Asked before the first event, but later than it: goes after it.
  EvPntr c = InsertEventCopy(&src, 1, first, true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Events(1), (Ev{{100, 1}, {150, 9}, {200, 2}}));
  // Asked after the last event, but earlier: goes before it.
  src.ByteB = 8;
  src.TimeStamp = 180;
  // The last argument asks for before (true) or after (false) the anchor. It yields when the ticks
  // disagree: 180 is earlier than the anchor's 200, so the copy goes before it.
  InsertEventCopy(&src, 1, second, false);
  EXPECT_EQ(Events(1), (Ev{{100, 1}, {150, 9}, {180, 8}, {200, 2}}));
  src.ByteB = 7;
  src.TimeStamp = 300;
  // Here the request agrees with the ticks, 300 being later than 200, so the copy goes after the
  // anchor and becomes the new tail.
  InsertEventCopy(&src, 1, second, false);
  EXPECT_EQ(Song.TrackEventTails[1]->ByteB, 7);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 5);
  EXPECT_EQ(TotalEventCount, 5);
  // Into an empty slot: the only event, and the slot is counted.
  const uint8_t used = Song.TrackVars->UsedTrackCount;
  // An empty slot has no event to serve as anchor, so null is passed and the copy becomes head and
  // tail at once.
  InsertEventCopy(&src, 70, nullptr, true);
  EXPECT_EQ(Song.TrackEventHeads[70], Song.TrackEventTails[70]);
  EXPECT_EQ(Song.TrackVars->UsedTrackCount, used + 1);
}

TEST_F(EventListTest, UnlinkEvent_FirstMiddleLastAndOnly) {
  struct Case {
    int count;      // events 1..count at ticks 10, 20, ...
    int which;      // 1-based event to unlink
    int resultNote; // note of the returned event, 0 for nil
    Ev rest;
  } cases[] = {
      {3, 1, 2, Ev{{20, 2}, {30, 3}}},
      {3, 2, 3, Ev{{10, 1}, {30, 3}}},
      {3, 3, 0, Ev{{10, 1}, {20, 2}}},
      {1, 1, 0, Ev{}},
  };
  for (const Case& c : cases) {
    ResetEventLists();
    for (int i = 1; i <= c.count; ++i) InsertEvent(6, 0x90, uint8_t(i), 100, 10 * i, 10, false);
    // GetNthEventOfTrack counts from 1, unlike GetNthEvent and UnlinkNthEvent, which count from 0.
    EvPntr e = GetNthEventOfTrack(6, c.which);
    // The result is the event that followed the unlinked one, so a caller can go on walking from
    // it. It is null when the last or the only event was taken out.
    EvPntr r = UnlinkEvent(6, e);
    EXPECT_EQ(r ? r->ByteB : 0, c.resultNote) << c.count << "/" << c.which;
    EXPECT_EQ(Events(6), c.rest);
    EXPECT_EQ(Song.TrackVars->EventCount[6], c.count - 1);
    EXPECT_EQ(TotalEventCount, c.count - 1);
    if (c.count == 1) {
      EXPECT_EQ(Song.TrackEventHeads[6], nullptr);
      // Emptying a slot triggers a recount of the used tracks, which also lets LastUsedTrack go
      // down, here to 0.
      EXPECT_EQ(Song.TrackVars->UsedTrackCount, 0);  // recounted
      EXPECT_EQ(Song.TrackVars->LastUsedTrack, 0);
    } else {
      EXPECT_EQ(Song.TrackEventTails[6]->ByteB, c.rest.back().second);
      EXPECT_EQ(Song.TrackVars->UsedTrackCount, 1);
    }
  }
}

TEST_F(EventListTest, UnlinkNthEvent_PastTheEndTakesTheLast) {
  for (int i = 1; i <= 3; ++i) InsertEvent(2, 0x90, uint8_t(i), 100, 10 * i, 10, false);
  // Position 1 is the second event, note 2. Position 40 lies past the end and takes the last one,
  // so a caller that must not lose an event has to check the range first.
  UnlinkNthEvent(2, 1);
  EXPECT_EQ(Events(2), (Ev{{10, 1}, {30, 3}}));
  UnlinkNthEvent(2, 40);
  EXPECT_EQ(Events(2), (Ev{{10, 1}}));
  UnlinkNthEvent(5, 0);  // empty slot: nothing
  EXPECT_EQ(TotalEventCount, 1);
}

TEST_F(EventListTest, GetNthEvent_WalkCache) {
  for (int i = 0; i < 5; ++i) InsertEvent(3, 0x90, uint8_t(i), 100, 10 * i, 10, false);
  EvPntr out = nullptr;
  for (int n = 0; n < 5; ++n) {
    // The flag restarts the walk at the head. The later calls pass false and continue from the
    // cached position, which follows n, so reading a track in order does not start over for every
    // event.
    GetNthEvent(3, out, n, n == 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->ByteB, n);
    EXPECT_EQ(NthEventCacheIndex, n);
  }
  EvPntr before = out;
  GetNthEvent(3, out, 5, false);  // n = EventCount: unchanged
  EXPECT_EQ(out, before);
  // The cached walk goes forward only. After stopping at 2, a request for 1 without restart still
  // yields event 2; with restart it walks from the head and finds event 1. Pass true whenever the
  // position may have gone down.
  GetNthEvent(3, out, 2, true);
  GetNthEvent(3, out, 1, false);  // below the cached index: the cached event
  EXPECT_EQ(out->ByteB, 2);
  GetNthEvent(3, out, 1, true);
  EXPECT_EQ(out->ByteB, 1);
  EXPECT_EQ(GetNthEventType(3, 4), 0x90);
  EXPECT_EQ(GetNthEventByteB(3, 4), 4);
  // EventIndexInTrack counts from 1: the tail of five events gives 5. An empty slot gives 1 as
  // well, so the result alone does not show that an event exists.
  EXPECT_EQ(EventIndexInTrack(3, Song.TrackEventTails[3]), 5);
  EXPECT_EQ(EventIndexInTrack(8, nullptr), 1);
  EXPECT_EQ(GetNthEventOfTrack(3, 99)->ByteB, 4);
  EXPECT_EQ(GetNthEventOfTrack(8, 1), nullptr);
}

TEST_F(EventListTest, BigEvent_ReadsLow16ScoreBitsAndWritesAll32ButNotTheDataBytes) {
  InsertEventWithScoreBits(1, 0x90, 60, 100, 10, 20, 0x1234, false);
  // Set directly so that the upper half is not zero. The read must return 0x1234 without the
  // 0xABCD.
  Song.TrackEventHeads[1]->ScoreBits = 0xABCD1234;
  BigEvent big{};
  GetBigEvent(1, big, 0, true);
  EXPECT_EQ(big.Stamp, 10);
  EXPECT_EQ(big.Data[0], 0x90);
  EXPECT_EQ(big.Data[1], 60);
  EXPECT_EQ(big.Data[2], 100);
  EXPECT_EQ(big.Dur, 20);
  EXPECT_EQ(big.ScoreBits, 0x1234u);
  big = BigEvent{30, {0x91, 1, 2, 0}, 40, 0xFFFF0001};
  // Type, tick and all 32 score bits are written, but note and velocity stay 60 and 100 although
  // the record holds 1 and 2. Since reading drops the upper score bits, a record read and written
  // back unchanged clears them in the event.
  WriteBigEvt(1, big, 0);
  EvPntr e = Song.TrackEventHeads[1];
  EXPECT_EQ(e->EventType, 0x91);
  EXPECT_EQ(e->ByteB, 60);
  EXPECT_EQ(e->ByteC, 100);
  EXPECT_EQ(e->TimeStamp, 30);
  EXPECT_EQ(e->ScoreBits, 0xFFFF0001u);
}

// The error hook below captures nothing, so it hands the message out through this global.
std::string g_errorText;
TEST_F(EventListTest, WriteBigEvt_PastTheLastEventShowsTheErrorAndChangesNothing) {
  InsertEvent(1, 0x90, 60, 100, 10, 20, false);
  // The previous hook is kept and put back before the checks, so later tests do not run with this
  // one.
  auto old = SetErrorBoxHook([](const std::string& t, const std::string&) { g_errorText = t; });
  BigEvent big{99, {0x80, 0, 0, 0}, 1, 1};
  // Positions count from 0, so with one event in the slot 1 is the first invalid position.
  WriteBigEvt(1, big, 1);
  SetErrorBoxHook(old);
  EXPECT_EQ(g_errorText, "WriteBigEvt position is invalid");
  EXPECT_EQ(Song.TrackEventHeads[1]->TimeStamp, 10);
  EXPECT_EQ(Song.TrackEventHeads[1]->EventType, 0x90);
  BigEvent untouched{5, {1, 2, 3, 4}, 6, 7};
  // Reading past the end leaves the caller's record as it was. A caller has to check the position,
  // or it will take old contents for an event.
  GetBigEvent(1, untouched, 3, true);
  EXPECT_EQ(untouched.Stamp, 5);
}

TEST_F(EventListTest, SongEndCountsAndPlayingTracks) {
  InsertEvent(2, 0x90, 1, 100, 400, 10, false);
  InsertEvent(10, 0x90, 1, 100, 900, 10, false);
  InsertEvent(60, 0x90, 1, 100, 1200, 10, false);
  // Slot 60 has the latest event but is not played, so it is left out of the song end. State 1
  // counts as played, which gives 900 from slot 10; once that slot is at 0 too, slot 2's 400
  // remains.
  Song.TrackVars->PlayState[60] = 0;
  Song.TrackVars->PlayState[10] = 1;
  UpdateSongEnd();
  EXPECT_EQ(Song.TimeVars->EndTick, 900);
  Song.TrackVars->PlayState[10] = 0;
  UpdateSongEnd();
  EXPECT_EQ(Song.TimeVars->EndTick, 400);
  // A wrong count is planted so that the recount has something to correct.
  Song.TrackVars->UsedTrackCount = 0;
  RecountMidiTracks();
  EXPECT_EQ(Song.TrackVars->UsedTrackCount, 2);  // slots 1-48 only
  EXPECT_EQ(Song.TrackVars->LastUsedTrack, 10);
  // Slot 10 has events but play state 0, and the empty slots are at state 2. Neither kind counts,
  // which leaves slot 2.
  EXPECT_EQ(CountPlayingMidiTracks(), 1);
  FreeTrackEvents(10);
  UpdateHighestMidiTrack();
  EXPECT_EQ(Song.TrackVars->LastUsedTrack, 2);
  EXPECT_EQ(Song.TrackEventHeads[10], nullptr);
  EXPECT_EQ(Song.TrackEventTails[10], nullptr) << "no tail left naming a freed record";
  EXPECT_EQ(Song.TrackEventCursors[10], nullptr);
  // The emptied track takes events again.
  InsertEvent(10, 0x90, 62, 100, 0, 10, false);
  // A count of 1 shows that freeing the track also reset its event count; otherwise the new event
  // would be added to the old number.
  EXPECT_EQ(Song.TrackVars->EventCount[10], 1u);
  EXPECT_EQ(Song.TrackEventHeads[10], Song.TrackEventTails[10]);
}

TEST_F(EventListTest, IsTrackSelected_FollowsTrackAndStereoChannel) {
  Song.TrackVars->CurrentTrack = 1;
  Song.TrackVars->Selected[12] = true;
  Song.TrackVars->TrackType[12] = 3;
  // Slots above 48 are the second half of a track: 60 belongs to track 12 and 49 to track 1, which
  // is selected by being the current track. On a stereo track channel 0 selects both slots, 1 only
  // the lower (12) and 2 only the upper (60).
  struct Case {
    int slot;
    uint8_t channel;
    bool selected;
  } cases[] = {{0, 0, false}, {12, 0, true}, {60, 0, true},  {12, 1, true}, {60, 1, false},
               {12, 2, false}, {60, 2, true}, {13, 0, false}, {61, 0, false}, {49, 0, true}};
  for (const Case& c : cases) {
    StereoEditChannel[12] = c.channel;
    EXPECT_EQ(IsTrackSelected(c.slot), c.selected) << "slot " << c.slot << " channel " << int(c.channel);
  }
  Song.TrackVars->TrackType[12] = 2;  // mono: the channel does not matter
  StereoEditChannel[12] = 1;
  EXPECT_TRUE(IsTrackSelected(60));
}

TEST_F(EventListTest, ApplyTrackTransposeVelocity_StaysInRange) {
  // Velocity is clamped to 0..127: 120 + 20 gives 127. A note that leaves the range keeps its
  // pitch class and takes the outermost octave instead: 60 + 70 = 130 gives 120, 30 - 40 = -10
  // gives 6, and 5 + 127 = 132 gives 125.
  struct Case {
    int8_t transpose, velocityOffset;
    uint8_t note, velocity;
    uint8_t expectedNote, expectedVelocity;
  } cases[] = {
      {12, 0, 120, 64, 120, 64},  {70, 0, 60, 64, 120, 64},  {-40, 0, 30, 64, 6, 64},
      {-12, 0, 5, 64, 5, 64},     {0, 20, 60, 120, 60, 127}, {0, -20, 60, 10, 60, 0},
      {5, 5, 100, 100, 105, 105}, {127, 0, 5, 1, 125, 1},   {127, 0, 0, 1, 127, 1},
  };
  for (const Case& c : cases) {
    Song.TrackVars->Transpose[4] = c.transpose;
    Song.TrackVars->VelocityOffset[4] = c.velocityOffset;
    EvRec e{};
    e.EventType = 0x90;
    e.ByteB = c.note;
    e.ByteC = c.velocity;
    ApplyTrackTransposeVelocity(&e, 4);
    EXPECT_EQ(e.ByteB, c.expectedNote) << int(c.transpose) << " on " << int(c.note);
    EXPECT_EQ(e.ByteC, c.expectedVelocity) << int(c.velocityOffset) << " on " << int(c.velocity);
  }
}

TEST_F(EventListTest, PlayableNotes) {
  // A playable note needs a status from 0x90 to 0x9F and a nonzero note number, velocity and
  // length. Note number 0 is therefore refused although it is a valid pitch.
  struct Case {
    uint8_t type, note, velocity;
    uint16_t dur;
    bool playable;
  } cases[] = {{0x90, 60, 100, 10, true}, {0x9F, 60, 100, 10, true}, {0x90, 60, 0, 10, false},
               {0x90, 0, 100, 10, false}, {0x90, 60, 100, 0, false}, {0x80, 60, 100, 10, false},
               {0xB0, 60, 100, 10, false}};
  for (const Case& c : cases) {
    EvRec e{};
    e.EventType = c.type;
    e.ByteB = c.note;
    e.ByteC = c.velocity;
    e.Dur = c.dur;
    EXPECT_EQ(IsPlayableNote(&e), c.playable);
    // The same values go through the record form, so the two checks cannot drift apart.
    BigEvent b{0, {c.type, c.note, c.velocity, 0}, c.dur, 0};
    EXPECT_EQ(IsPlayableNoteRec(b), c.playable);
  }
  EXPECT_FALSE(IsPlayableNote(nullptr));
}

TEST(NoteNames, SpelledByTheSongKey) {
  // Names are four characters wide and the octave is note / 12: 127 / 12 = 10, remainder 7, gives
  // "G 10". Flat keys spell with flats and sharp keys with sharps, while key 0 mixes them: C# and
  // F#, but Eb and Bb.
  struct Case {
    uint8_t note;
    int8_t key;
    const char* name;
    const char* letter;
  } cases[] = {{61, 0, "C#5 ", "C"}, {61, -1, "Db5 ", "D"}, {63, 0, "Eb5 ", "E"}, {63, 1, "D#5 ", "D"},
               {120, 0, "C 10", "C"}, {66, 0, "F#5 ", "F"}, {66, -2, "Gb5 ", "G"}, {70, 0, "Bb5 ", "B"},
               {70, 3, "A#5 ", "A"},  {0, 0, "C 0 ", "C"},  {127, 0, "G 10", "G"}};
  for (const Case& c : cases) {
    SongKeySig = c.key;
    EXPECT_EQ(NoteNameWithOctave(c.note), c.name) << int(c.note) << " key " << int(c.key);
    EXPECT_EQ(NoteLetter(c.note), c.letter);
    // The way back needs no key, since each spelling names one pitch.
    EXPECT_EQ(NoteNameToNumber(c.name), c.note);
  }
  SongKeySig = 0;
  EXPECT_EQ(NoteOctave(61), "5");
  EXPECT_EQ(NoteLetterToPitchClass("b"), 11);
  // An unknown letter gives 0, the same as C, so this result cannot be used to detect bad input.
  // NoteNameToNumber reports it with -1.
  EXPECT_EQ(NoteLetterToPitchClass("H"), 0);
  EXPECT_EQ(NoteNameToNumber("X5"), -1);
  EXPECT_EQ(NoteNameToNumber("G 11"), -1);  // above 127
  EXPECT_EQ(IntToStrPadded(7, 3, '0'), "007");
  EXPECT_EQ(IntToStrPadded(12345, 3, '0'), "12345");
  // The quotient is cut toward zero: -3.5 becomes -3, not -4.
  EXPECT_EQ(DivMod(-7, 2), -3);
}

TEST_F(EventListTest, ChaseAllTracks_LeavesCursorsAtOrAfterTheTick) {
  for (int i = 1; i <= 4; ++i) InsertEvent(1, 0x90, uint8_t(i), 100, 100 * i, 10, false);
  InsertEvent(50, 0x90, 9, 100, 50, 10, false);
  // This address points to no record, so the chase must pass over an empty slot without following
  // its cursor. It is set to null before the next chase.
  EvPntr stale = reinterpret_cast<EvPntr>(0x10);
  Song.TrackEventCursors[5] = stale;
  ChaseAllTracks(250);
  EXPECT_EQ(Song.TrackEventCursors[1]->ByteB, 3);
  EXPECT_EQ(TrackChaseFlags[1], 1);
  EXPECT_EQ(Song.TrackEventCursors[50]->ByteB, 9);
  EXPECT_EQ(TrackChaseFlags[50], 0);
  EXPECT_EQ(Song.TrackEventCursors[5], stale);  // an empty slot keeps its cursor
  Song.TrackEventCursors[5] = nullptr;
  // An event exactly on the tick counts as reached: the cursor stops at note 4 with flag 1, not 0
  // as when nothing is left.
  ChaseAllTracks(400);
  EXPECT_EQ(Song.TrackEventCursors[1]->ByteB, 4);
  EXPECT_EQ(TrackChaseFlags[1], 1);
  // The walking helpers.
  EvPntr e = Song.TrackEventHeads[1];
  EXPECT_TRUE(NextEventInTrack(1, e));
  EXPECT_EQ(e->ByteB, 2);
  e = Song.TrackEventTails[1];
  EXPECT_FALSE(NextEventInTrack(1, e));
  // The cursor stands on note 4 from the chase to 400. Both lookups give note 3, the event whose
  // next is the one asked about.
  EXPECT_EQ(GetEventBeforeCursor(1)->ByteB, 3);
  EXPECT_EQ(FindPrevEvent(Song.TrackEventHeads[1], Song.TrackEventTails[1])->ByteB, 3);
}

TEST_F(EventListTest, FreeEventRange_FreesTextsAndEmptiesTheChain) {
  EvPntr t = InsertEvent(1, 127, 0, 0, 0, 0, false);
  std::string s = "la";
  t->Dur = AddPoolText(s);
  InsertEvent(1, 0x90, 60, 100, 10, 5, false);
  EXPECT_EQ(TextPoolLiveCount, 1);
  // Taken after both inserts and compared as a difference, so other nodes in the pool do not
  // matter. Freeing the track must return two nodes and the text.
  const size_t live = EventPoolStats().LiveNodes;
  FreeTrackEvents(1);
  EXPECT_EQ(TextPoolLiveCount, 0);
  EXPECT_EQ(EventPoolStats().LiveNodes, live - 2);
  EXPECT_EQ(Song.TrackEventHeads[1], nullptr);
  EXPECT_EQ(Song.TrackEventCursors[1], nullptr);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 0);
}

TEST_F(EventListTest, SysexPayloadTravelsAsAHandleInTheNode) {
  EvPntr e = InsertEvent(1, 125, 0, 0, 0, 0, false);
  // The node keeps only a handle to this memory and does not own it, so the block has to outlive
  // the events that use it.
  static uint8_t block[8] = {2, 0, 0, 0, 0xF0, 0xF7};
  ASSERT_TRUE(SetEventPayload(e, block));
  const uint32_t h = GetEventPayload(e);
  EXPECT_NE(h, 0u);
  // The 32-bit handle is spread over the data fields: ByteB holds the top 8 bits, ByteC the next 8
  // and Dur the low 16. A handle of 0x01020304 would be stored as 1, 2 and 0x0304, so editing any
  // of these fields in a sysex event breaks the link.
  EXPECT_EQ(h, (uint32_t(e->ByteB) << 24) | (uint32_t(e->ByteC) << 16) | e->Dur);
  EXPECT_EQ(GetEventPayloadBlock(e), block);
  EXPECT_EQ(HandleTarget(h), block);
  // A copy shares the payload; freeing the events leaves the block alone.
  InsertEventCopy(e, 1, e, false);
  EXPECT_EQ(GetEventPayloadBlock(Song.TrackEventTails[1]), block);
  FreeTrackEvents(1);
  EXPECT_EQ(block[4], 0xF0);
  EXPECT_EQ(OverviewFileName("/tmp/x/VXATMP1.WAV"), "/tmp/x/VXATMP1.OVU");
  // The dot belongs to the directory and not to the file name, so the extension is appended and
  // the path stays whole.
  EXPECT_EQ(OverviewFileName("/tmp/x.y/take"), "/tmp/x.y/take.OVU");
}

}  // namespace
}  // namespace vx
