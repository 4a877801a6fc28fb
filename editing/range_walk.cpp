/*
 * Finds, removes and re-inserts the events of one track slot by time. A chase sets the slot's
 * cursor and remembers the event before it, which a walk needs to bridge over whatever it unlinks.
 * Detached events gather in the one shared scratch list, and MergeDetachedIntoTrack empties that
 * list into a slot again, sorting it first if a walk noted times out of order. The slot's count
 * drops during the walk and rises again in the merge.
 */
#include "editing/range_walk.h"

#include "song/event_list.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

bool ValidSlot(int slot) { return slot >= 1 && slot <= kTrackSlotCount; }

// The event before e in its slot, found by the chase that reached it.
EvPntr ChasedPredecessor[kTrackSlotCount + 1] = {};
// A detached event's time was earlier than the one detached before it.
bool ScratchOutOfOrder = false;

void FreeDetachedNode(EvPntr e, bool withAudio) {
  EvPntr walk = nullptr;
  EvPntr first = e;
  EvPntr last = e;
  FreeEventRange(walk, first, last, withAudio);
}

// Stable merge sort of the scratch list by time (only run when it is out of order).
EvPntr SortChain(EvPntr head, int32_t n) {
  if (n <= 1) {
    if (head) head->next = nullptr;
    return head;
  }
  const int32_t half = n / 2;
  EvPntr mid = head;
  // Stops on the last node of the left half: with n = 5, half is 2, so the left part keeps two
  // nodes and the right gets three.
  for (int32_t i = 1; i < half; ++i) mid = mid->next;
  EvPntr right = mid->next;
  mid->next = nullptr;
  EvPntr a = SortChain(head, half);
  EvPntr b = SortChain(right, n - half);
  EvPntr first = nullptr;
  EvPntr* link = &first;
  while (a && b) {
    // The right half wins only when strictly earlier, so events at equal times keep their order.
    // take is a reference to a or b, so advancing it below advances that half.
    EvPntr& take = b->TimeStamp < a->TimeStamp ? b : a;
    *link = take;
    link = &take->next;
    take = take->next;
  }
  *link = a ? a : b;
  return first;
}

}  // namespace

bool ChaseTrackTo(int slot, int32_t tick) {
  if (!ValidSlot(slot) || Song.TrackVars->EventCount[slot] == 0 || !Song.TrackEventHeads[slot]) return false;
  EvPntr pred = nullptr;
  EvPntr e = Song.TrackEventHeads[slot];
  const EvPntr last = Song.TrackEventTails[slot];
  // Stopping at the last event keeps e non-nil. With events at 0, 480 and 960, tick 500 puts the
  // cursor on 960 and the predecessor on 480; tick 1000 also ends on 960 but returns false.
  while (e != last && e->TimeStamp < tick) {
    pred = e;
    e = e->next;
  }
  Song.TrackEventCursors[slot] = e;
  ChasedPredecessor[slot] = pred;
  return e->TimeStamp >= tick;
}

namespace range_walk_detail {

EvPntr ChasedPredecessorOf(int slot) { return ValidSlot(slot) ? ChasedPredecessor[slot] : nullptr; }

void NoteScratchOutOfOrder() { ScratchOutOfOrder = true; }

void FreeUnlinkedEvent(EvPntr e, bool withAudio) { FreeDetachedNode(e, withAudio); }

void FinishWalk(int slot, bool changed) {
  if (changed && Song.TrackVars->EventCount[slot] == 0) RecountMidiTracks();
}

}  // namespace range_walk_detail

int32_t WalkTrackRange(int slot, int32_t fromTick, int32_t thruTick, TWalkVisitor visit, void* context) {
  return WalkTrackRange(slot, fromTick, thruTick, [visit, context](EvPntr e) { return visit(e, context); });
}

void MergeDetachedIntoTrack(int slot, int32_t count) {
  if (!ScratchHead) return;
  if (!ValidSlot(slot)) return;
  if (ScratchOutOfOrder) {
    ScratchOutOfOrder = false;
    // count must be the exact length of the scratch list, because SortChain cuts the chain after
    // that many nodes.
    ScratchHead = SortChain(ScratchHead, count);
    EvPntr t = ScratchHead;
    while (t->next) t = t->next;
    ScratchTail = t;
  }
  const bool wasEmpty = Song.TrackVars->EventCount[slot] == 0 || !Song.TrackEventHeads[slot];
  if (wasEmpty) {
    Song.TrackEventHeads[slot] = ScratchHead;
    Song.TrackEventTails[slot] = ScratchTail;
    Song.TrackEventCursors[slot] = ScratchHead;
    ScratchTail->next = nullptr;
    ScratchHead = nullptr;
    ScratchTail = nullptr;
    ScratchCursor = nullptr;
  } else {
    MergeScratchIntoTrack(slot, false);
  }
  ScratchTail = nullptr;
  // Only the slot's count rises: a walk leaves detached events in TotalEventCount.
  Song.TrackVars->EventCount[slot] += count;
  if (wasEmpty) RecountMidiTracks();
}

void SortTrackByTime(int slot) {
  if (!ValidSlot(slot) || !Song.TrackEventHeads[slot]) return;
  int32_t n = 0;
  bool sorted = true;
  for (EvPntr e = Song.TrackEventHeads[slot];; e = e->next) {
    ++n;
    if (e == Song.TrackEventTails[slot]) break;
    if (e->next->TimeStamp < e->TimeStamp) sorted = false;
  }
  if (sorted) return;
  // SortChain's merge and the search for the new tail both end at a nil next.
  Song.TrackEventTails[slot]->next = nullptr;
  EvPntr head = SortChain(Song.TrackEventHeads[slot], n);
  EvPntr tail = head;
  while (tail->next) tail = tail->next;
  Song.TrackEventHeads[slot] = head;
  Song.TrackEventTails[slot] = tail;
  Song.TrackEventCursors[slot] = head;
  // The cache pairs an event with its position, which the sort may have changed.
  NthEventCacheEvent = nullptr;
  NthEventCacheIndex = 0;
}

bool IsTransformTrack(int slot, bool allTracks) {
  if (slot < 1 || slot > kSongTrackCount) return false;
  if (Song.TrackVars->EventCount[slot] == 0 || !Song.TrackEventHeads[slot]) return false;
  return allTracks || IsTrackSelected(slot);
}

}  // namespace vx
