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

namespace vx {

enum class TWalkAction : uint8_t { Keep, Detach, Delete };

// Note-on: status 0x90..0x9F.
inline bool IsNoteOnEvent(const EvRec* e) { return e && (e->EventType & 0xF0) == 0x90; }
// Any channel message (types 0x80 and above).
inline bool IsChannelEvent(const EvRec* e) { return e && e->EventType >= 0x80; }

// Moves the slot's cursor to its first event at or after tick (the last event
// when none is); false when the slot is empty or no event lies at or after it.
bool ChaseTrackTo(int slot, int32_t tick);

// A visitor: TWalkAction (EvPntr e). Returns how many events were detached.
// Detached events leave the slot's event count; deleted ones are freed and
// leave the slot's and the song's counts.
using TWalkVisitor = TWalkAction (*)(EvPntr e, void* context);
int32_t WalkTrackRange(int slot, int32_t fromTick, int32_t thruTick, TWalkVisitor visit, void* context);

template <typename Fn>
int32_t WalkTrackRange(int slot, int32_t fromTick, int32_t thruTick, Fn&& fn) {
  return WalkTrackRange(
      slot, fromTick, thruTick, [](EvPntr e, void* c) { return (*static_cast<Fn*>(c))(e); },
      static_cast<void*>(&fn));
}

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
