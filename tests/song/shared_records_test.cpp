/*
 * Checks the records shared between the engine and the main window: their start values, their byte
 * layout and the notification ring. Write adds a record and refuses it when the ring is full; Read
 * takes the oldest one and Peek looks at it without removing it. WriteNotification builds on the
 * ring: it adds the delay to the due time and may also post a window message, with NotifyPending
 * recording that one is outstanding. The fixture allocates the records before each test, which
 * also brings back their start values.
 */
#include "core/shared_records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/messages.h"
#include "song/shared_globals.h"

namespace vx {
namespace {

class SharedRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(AllocateSharedRecords()); }
};

TEST_F(SharedRecordsTest, StartValues) {
  EXPECT_TRUE(Song.Switches->EngineActive);
  EXPECT_TRUE(Song.Switches->ThruOn);
  EXPECT_TRUE(Song.Switches->MetronomeOn);
  EXPECT_TRUE(Song.Switches->SoloCurrentTrack);
  EXPECT_FALSE(Song.Switches->ClockRunning);
  EXPECT_FALSE(Song.Switches->NotifyPending);
  EXPECT_EQ(Song.Switches->SyncMode, 1);
  EXPECT_TRUE(Song.Switches->RecordChannels[15]);
  EXPECT_TRUE(Song.Switches->RecordKinds[6]);
  EXPECT_EQ(Song.Switches->MasterReverb, 127);
  EXPECT_EQ(Song.TrackVars->TrackType[1], 1);
  EXPECT_EQ(Song.TrackVars->TrackType[48], 1);
  EXPECT_EQ(Song.TrackVars->TrackType[49], 0);
  EXPECT_EQ(+Song.TrackVars->CurrentTrack, 1);
  EXPECT_EQ(Song.TrackVars->Port[0], 1);
  EXPECT_EQ(PortVars->OutHandle[16], 0u);
  EXPECT_EQ(PortVars->OutHandle[17], 17u);
  EXPECT_EQ(PortVars->OutHandle[32], 32u);
  EXPECT_EQ(+Song.TimeVars->NotifyInterval, 200);
  EXPECT_EQ(+Song.TimeVars->SpeedFactor, 1.0);
  EXPECT_EQ(+Song.TempoVars->PPQ, 120);
  EXPECT_EQ(+Song.TempoVars->BPM, 120.0);
  EXPECT_EQ(+Song.MeterVars->TicksperBeat, 120);
  EXPECT_EQ(SMPTERec->FrameRate, 30);
  EXPECT_EQ(SMPTERec->Format, 3);
  EXPECT_EQ(MetroRec->Status, 0x99);
  EXPECT_EQ(MetroRec->Note, 42);
  EXPECT_EQ(MetroRec->Length, 2);
  EXPECT_EQ(MetroRec2->BeatVelocity[1], 127);
  EXPECT_EQ(MetroRec2->BeatVelocity[4], 107);
  // Both indexes start at 1, and equal indexes with a pending count of 0 mean an empty ring.
  EXPECT_EQ(CircBuf->WriteIndex, 1);
  EXPECT_EQ(CircBuf->ReadIndex, 1);
  EXPECT_EQ(CircBuf->PendingCount(), 0);
}

TEST_F(SharedRecordsTest, AllocatingAgainClearsTheRecords) {
  Song.TimeVars->CurrentTick = 5000;
  Song.Switches->EngineActive = false;
  Song.TrackVars->EventCount[7] = 3;
  CircBuf->Write(3, 0, 0, 0);
  ASSERT_TRUE(AllocateSharedRecords());
  // Fields that start at zero and fields that start at another value are both restored, so a
  // second allocation works as a full reset.
  EXPECT_EQ(Song.TimeVars->CurrentTick, 0);
  EXPECT_TRUE(Song.Switches->EngineActive);
  EXPECT_EQ(Song.TrackVars->EventCount[7], 0);
  EXPECT_EQ(CircBuf->PendingCount(), 0);
}

TEST_F(SharedRecordsTest, RingKeepsUnreadEntriesWhenFull) {
  TCircBufRec& ring = *CircBuf;
  // The arguments are type, due time, WParam and LParam. Different numbers in each let the reads
  // below notice swapped or mixed fields.
  for (int i = 1; i <= 1000; ++i) ASSERT_TRUE(ring.Write(1, i, i, -i));
  EXPECT_EQ(ring.PendingCount(), 1000);
  EXPECT_FALSE(ring.Write(6, 2000, 0, 0));  // a full ring drops the new entry
  EXPECT_FALSE(ring.Write(1, 2001, 0, 0));
  EXPECT_EQ(ring.OverflowCount(), 2);
  TNotification n;
  // The oldest entry is still number 1, so the refused writes overwrote nothing.
  ASSERT_TRUE(ring.Peek(n));
  EXPECT_EQ(n.WParam, 1);
  for (int i = 1; i <= 600; ++i) {
    ASSERT_TRUE(ring.Read(n));
    ASSERT_EQ(n.WParam, i);
    ASSERT_EQ(n.LParam, -i);
    ASSERT_EQ(n.DueMs, i);
  }
  for (int i = 1001; i <= 1600; ++i) ASSERT_TRUE(ring.Write(1, i, i, -i));  // wraps past entry 1000
  EXPECT_FALSE(ring.Write(1, 0, 0, 0));
  for (int i = 601; i <= 1600; ++i) {
    ASSERT_TRUE(ring.Read(n));
    ASSERT_EQ(n.WParam, i);
  }
  EXPECT_FALSE(ring.Read(n));
  EXPECT_EQ(ring.PendingCount(), 0);
  // 1600 entries were stored starting at index 1: the first 1000 lead back to 1 and the other 600
  // to 601. The indexes are equal both when the ring is full and when it is empty, so they cannot
  // tell the two apart without the pending count.
  EXPECT_EQ(ring.WriteIndex, 601);
  EXPECT_EQ(ring.ReadIndex, 601);
  EXPECT_EQ(ring.OverflowCount(), 3);
}

// The engine's timer thread and the program's thread write at once while the
// main window drains: every entry is either read, in order per writer, or counted.
TEST_F(SharedRecordsTest, RingTakesTwoWritersAndOneReader) {
  TCircBufRec& ring = *CircBuf;
  constexpr int kPerWriter = 200000;
  std::atomic<bool> go{false};
  // Both writers wait for the flag, so they start close together and really compete for the ring.
  auto writer = [&](int32_t id) {
    while (!go) std::this_thread::yield();
    for (int32_t i = 0; i < kPerWriter; ++i) ring.Write(static_cast<uint8_t>(id), 0, id, i);
  };
  std::thread a(writer, 1), b(writer, 2);
  go = true;
  // Indexed by writer id, with entry 0 unused. Starting at -1 lets a writer's first value, 0, pass
  // the strict comparison.
  int32_t last[3] = {0, -1, -1};
  int64_t read = 0;
  auto drain = [&] {
    TNotification n;
    while (ring.Read(n)) {
      // Each writer puts its id in both fields, so a mismatch would mean that an entry mixes data
      // from two writes.
      ASSERT_EQ(n.NotifyType, n.WParam);
      // Gaps are allowed, since a full ring drops entries, but a repeated or older value is not.
      ASSERT_GT(n.LParam, last[n.WParam]);
      last[n.WParam] = n.LParam;
      ++read;
    }
  };
  // Dropped entries count towards the total; waiting for reads alone might never end.
  while (read + ring.OverflowCount() < 2 * kPerWriter) {
    drain();
    // A fatal assertion inside the lambda only leaves the lambda, so the loop has to check for it.
    // It breaks instead of returning because both threads must still be joined; destroying a
    // running std::thread ends the program.
    if (::testing::Test::HasFatalFailure()) break;
  }
  a.join();
  b.join();
  drain();
  EXPECT_EQ(read + ring.OverflowCount(), 2 * kPerWriter);
  EXPECT_GT(read, 0);
}

TEST_F(SharedRecordsTest, NotificationPostsOnlyAStopRequestWithNothingPending) {
  SetMessageThreadToCurrent();
  std::vector<std::pair<WPARAM, LPARAM>> posted;
  const HWND wnd = RegisterMessageTarget([&](uint32_t msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == WM_USER + 1) posted.emplace_back(w, l);
    return 0;
  });
  Song.Switches->NotifyDelayMs = 25;
  TCircBufRec& ring = *CircBuf;

  EXPECT_TRUE(WriteNotification(ring, *Song.Switches, wnd, 1000, kNotifyStopRequest, 1, 0));
  // Posted messages reach the handler when they are dispatched, so this has to come before each
  // check of posted.
  DispatchPostedMessages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, 1u);
  EXPECT_TRUE(Song.Switches->NotifyPending);

  // Pending: the record waits in the ring for the main window's polling.
  EXPECT_FALSE(WriteNotification(ring, *Song.Switches, wnd, 1001, kNotifyStopRequest, 0, 0));
  EXPECT_TRUE(WriteNotification(ring, *Song.Switches, wnd, 1002, kNotifyPosition, 0, 0));
  // The return value does not say whether the record was stored: this call and the first one in
  // this group return false, yet all four records are in the ring below.
  EXPECT_FALSE(WriteNotification(ring, *Song.Switches, wnd, 1003, kNotifyRecordedInput, 5, 0x90));
  DispatchPostedMessages();
  EXPECT_EQ(posted.size(), 1u);
  EXPECT_EQ(ring.PendingCount(), 4);
  TNotification n;
  ASSERT_TRUE(ring.Read(n));
  // The due time is the time passed in plus the delay: 1000 + 25.
  EXPECT_EQ(n.DueMs, 1025);
  EXPECT_EQ(n.NotifyType, kNotifyStopRequest);

  // Not pending, but a record other than a stop request: no message.
  Song.Switches->NotifyPending = false;
  EXPECT_TRUE(WriteNotification(ring, *Song.Switches, wnd, 1004, kNotifyRecordedInput, 6, 0x90));
  DispatchPostedMessages();
  EXPECT_EQ(posted.size(), 1u);

  // Full: the stop request is dropped and counted, nothing is posted.
  Song.Switches->NotifyPending = false;
  while (ring.PendingCount() < TCircBufRec::kCapacity) ring.Write(kNotifyPosition, 0, 0, 0);
  // Filling the ring may already have changed the counter, so the check below compares against
  // this value.
  const int32_t overflows = ring.OverflowCount();
  EXPECT_FALSE(WriteNotification(ring, *Song.Switches, wnd, 1005, kNotifyStopRequest, 0, 0));
  DispatchPostedMessages();
  EXPECT_EQ(posted.size(), 1u);
  EXPECT_EQ(ring.OverflowCount(), overflows + 1);
  UnregisterMessageTarget(wnd);
}

TEST(SharedRecordLayout, RangeArraysIndexFromTheirLowBound) {
  TTrackVarsRec tv{};
  tv.EventCount[96] = 7;
  tv.Solo[1] = true;
  // Index 96 is element 95 because the array counts from 1. The unary plus passes a copy: the test
  // macro takes references, and this field sits at an odd byte offset.
  EXPECT_EQ(+tv.EventCount.Items[95], 7);
  EXPECT_TRUE(tv.Solo.Items[0]);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&tv);
  EXPECT_EQ(bytes[1552], 1);                                  // Solo[1]
  EXPECT_EQ(bytes[1061 + 95 * 4], 7);                         // EventCount[96], little-endian
  // With normal padding TimeStamp would start at a multiple of four, so the extra 3 shows that the
  // record is packed.
  EXPECT_EQ(offsetof(EvRec, TimeStamp), sizeof(void*) + 3);  // packed after next
}

}  // namespace
}  // namespace vx
