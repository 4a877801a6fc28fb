/*
 * Checks the queue of pending note ends, a doubly linked list kept in ascending order of EndTick.
 * Queuing puts a note at its start plus its duration, and popping takes the earliest from the
 * head. NoteOffHead, NoteOffTail and NoteOffCount are globals and there is no fixture, so a test
 * that queues notes must empty the queue again before it ends. The last test covers the clipboard
 * counts instead.
 */
#include "core/note_off_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx {
namespace {

struct TEnd {
  int32_t end;
  uint16_t tag;
  bool operator==(const TEnd&) const = default;
};

std::vector<TEnd> PopAll() {
  std::vector<TEnd> out;
  while (NoteOffHead) {
    out.push_back({NoteOffHead->EndTick, NoteOffHead->Tag});
    PopNoteOff();
  }
  return out;
}

void Queue(int32_t tick, uint16_t dur, uint16_t tag) {
  // QueueNoteOff takes the tag from this global, so it has to be set before the call. The tag then
  // tells apart notes with the same end.
  NoteOffTag = tag;
  ASSERT_TRUE(QueueNoteOff(0x90, 60, tick, dur));
}

TEST(NoteOffQueue, EqualEndsKeepTheirQueuingOrder) {
  Queue(0, 480, 1);
  Queue(0, 240, 2);
  Queue(240, 240, 3);
  EXPECT_EQ(NoteOffCount, 3);
  // Tags 1 and 3 both end at 480 (0 + 480 and 240 + 240), and the one queued first comes out
  // first.
  EXPECT_EQ(PopAll(), (std::vector<TEnd>{{240, 2}, {480, 1}, {480, 3}}));
  EXPECT_EQ(NoteOffCount, 0);
  EXPECT_EQ(NoteOffTail, nullptr);
}

TEST(NoteOffQueue, KeepsAscendingOrderUnderMixedQueuingAndPopping) {
  // Ends chosen to land at the head, the tail and in the middle.
  Queue(100, 50, 1);   // 150
  Queue(0, 10, 2);     // 10, new head
  Queue(500, 500, 3);  // 1000, new tail
  Queue(100, 400, 4);  // 500, middle
  Queue(0, 150, 5);    // 150, after tag 1
  EXPECT_EQ(NoteOffHead->Tag, 2);
  PopNoteOff();
  Queue(0, 5, 6);      // 5, head again
  Queue(990, 10, 7);   // 1000, after tag 3
  EXPECT_EQ(NoteOffCount, 6);
  EXPECT_EQ(PopAll(), (std::vector<TEnd>{{5, 6}, {150, 1}, {150, 5}, {500, 4}, {1000, 3}, {1000, 7}}));
}

TEST(NoteOffQueue, LinksStayConsistentBothWays) {
  // Starts go up to 16 and durations up to 22, so there are at most 39 different ends for 50
  // notes. Equal ends are therefore certain to occur.
  for (int i = 0; i < 50; ++i) Queue((i * 37) % 17, uint16_t((i * 11) % 23), uint16_t(i));
  int n = 0;
  for (TNoteOffRec* p = NoteOffHead; p; p = p->next, ++n) {
    if (p->next) {
      EXPECT_EQ(p->next->prev, p);
      EXPECT_LE(p->EndTick, p->next->EndTick);
    } else {
      EXPECT_EQ(p, NoteOffTail);
    }
  }
  EXPECT_EQ(n, 50);
  EXPECT_EQ(NoteOffHead->Status, 0x90);
  EXPECT_EQ(NoteOffHead->Note, 60);
  ClearNoteOffQueue();
  EXPECT_EQ(NoteOffHead, nullptr);
  EXPECT_EQ(NoteOffCount, 0);
  PopNoteOff();  // popping an empty queue does nothing
  EXPECT_EQ(NoteOffCount, 0);
}

TEST(NoteOffQueue, ClipboardCountsUseTheInstalledTest) {
  EXPECT_EQ(CountClipboardTracks(), 0);
  ClipboardSlotUsed = [](int slot) { return slot == 1 || slot == 48 || slot == 49 || slot == 96; };
  // Of the four used slots just two count as tracks, while CountClipboardSlots takes in all four.
  EXPECT_EQ(CountClipboardTracks(), 2);
  EXPECT_EQ(CountClipboardSlots(), 4);
  // Without an installed test the count is 0; clearing the hook also keeps it from reaching later
  // tests.
  ClipboardSlotUsed = nullptr;
  EXPECT_EQ(CountClipboardSlots(), 0);
}

}  // namespace
}  // namespace vx
