#pragma once
// The walk every range transform shares: one track slot from its first event
// at or after From while the time stamp is at most Thru. The visitor decides
// per event whether it stays, is detached to the end of the scratch list (to
// be merged back in time order, or into another slot) or is deleted. The
// slot's first, last and cursor pointers stay right throughout.
//
// Main thread only, with the engine off the lists (TEngineOffLists).
#include <cstdint>

#include "core/shared_records.h"
#include "song/event_list.h"

namespace vx {

enum class TWalkAction : uint8_t { Keep, Detach, Delete };

// Note-on: status 0x90..0x9F.
inline bool IsNoteOnEvent(const EvRec* e) { return e && (e->EventType & 0xF0) == 0x90; }
// Any channel message (types 0x80 and above).
inline bool IsChannelEvent(const EvRec* e) { return e && e->EventType >= 0x80; }

// Moves the slot's cursor to its first event at or after tick (the last event
// when none is); false when the slot is empty or no event lies at or after it.
bool ChaseTrackTo(int slot, int32_t tick);

namespace range_walk_detail {
// The event before the slot's cursor, as the last chase found it.
EvPntr ChasedPredecessorOf(int slot);
// Records that the scratch list's detached times are no longer in order.
void NoteScratchOutOfOrder();
// Frees one unlinked event (and its audio when withAudio).
void FreeUnlinkedEvent(EvPntr e, bool withAudio);
// After a walk: clears the list's index cache when it named a removed event
// and recounts the MIDI tracks when the slot became empty.
void FinishWalk(int slot, bool changed);
}  // namespace range_walk_detail

// A visitor: TWalkAction (EvPntr e). Returns how many events were detached.
// Detached events leave the slot's event count; deleted ones are freed and
// leave the slot's and the song's counts. The visitor is inlined into the
// loop and the counts and the scratch chain are kept in locals while walking
// (visitors only look at the event they are given).
template <typename Fn>
int32_t WalkTrackRange(int slot, int32_t fromTick, int32_t thruTick, Fn&& fn) {
  if (!ChaseTrackTo(slot, fromTick)) return 0;
  EvPntr& head = Song.TrackEventHeads[slot];
  EvPntr& tail = Song.TrackEventTails[slot];
  EvPntr pred = range_walk_detail::ChasedPredecessorOf(slot);
  EvPntr e = Song.TrackEventCursors[slot];
  const bool withAudio = Song.TrackVars->TrackType[slot] == 2 || Song.TrackVars->TrackType[slot] == 3;
  EvPntr scratchHead = ScratchHead;
  EvPntr scratchTail = ScratchTail;
  const EvPntr cacheEvent = NthEventCacheEvent;
  bool cacheHit = false, outOfOrder = false, relink = false;
  int32_t detached = 0, removed = 0, deleted = 0;
  const EvPntr lastEvent = tail;
  while (e && e->TimeStamp <= thruTick) {
    const EvPntr next = e == lastEvent ? nullptr : e->next;
    const TWalkAction action = fn(e);
    if (action == TWalkAction::Keep) {
      // Events removed since the last kept one are bridged here.
      if (relink) {
        if (pred)
          pred->next = e;
        else
          head = e;
        relink = false;
      }
      pred = e;
    } else {
      ++removed;
      relink = true;
      cacheHit |= e == cacheEvent;
      e->next = nullptr;
      if (action == TWalkAction::Detach) {
        if (scratchHead) {
          outOfOrder |= e->TimeStamp < scratchTail->TimeStamp;
          scratchTail->next = e;
        } else {
          scratchHead = e;
        }
        scratchTail = e;
        ++detached;
      } else {
        ++deleted;
        range_walk_detail::FreeUnlinkedEvent(e, withAudio);
      }
    }
    e = next;
  }
  // Link the kept run to the events after the range.
  if (relink) {
    if (pred) {
      pred->next = e;
      if (!e) tail = pred;
    } else {
      head = e;
    }
  }
  ScratchHead = scratchHead;
  ScratchTail = scratchTail;
  if (outOfOrder) range_walk_detail::NoteScratchOutOfOrder();
  Song.TrackVars->EventCount[slot] -= removed;
  TotalEventCount -= deleted;
  if (cacheHit) {
    NthEventCacheEvent = nullptr;
    NthEventCacheIndex = 0;
  }
  if (!head) {
    tail = nullptr;
    Song.TrackEventCursors[slot] = nullptr;
    Song.TrackVars->EventCount[slot] = 0;
  } else {
    Song.TrackEventCursors[slot] = e ? e : tail;
  }
  range_walk_detail::FinishWalk(slot, removed > 0);
  return detached;
}

// The same walk for a plain function and a context pointer.
using TWalkVisitor = TWalkAction (*)(EvPntr e, void* context);
int32_t WalkTrackRange(int slot, int32_t fromTick, int32_t thruTick, TWalkVisitor visit, void* context);

// Puts count detached events of the scratch list back into a slot (or into
// it for the first time): merged in time order, equal times before the slot's
// own events; the scratch list becomes the slot's list when the slot is
// empty. The scratch list is sorted first when the detached times are not in
// order. The slot's and the song's counts follow.
void MergeDetachedIntoTrack(int slot, int32_t count);

// Puts a slot's events back in time order (stable) after times were changed
// in place; the cursor goes to the first event.
void SortTrackByTime(int slot);

// Selected MIDI tracks 1..48 (or every track when allTracks) that hold events.
bool IsTransformTrack(int slot, bool allTracks);

}  // namespace vx
