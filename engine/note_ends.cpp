// The queue of pending note ends: notes sent with a duration wait here for
// their end tick. It is a fixed block (no allocation on the timer thread)
// large enough for every key of every channel on many ports; when it is full
// all the same, the earliest end is sent at once to make room, so no note is
// ever left sounding.
//
// Threads: the timer thread, and the caller's thread with the engine suspended.
#include "engine/engine_state.h"

namespace vx::engine {

namespace {
constexpr int kCapacity = 2048;
TNoteEnd Entries[kCapacity];
int Count = 0;
int Earliest = -1;  // index of the earliest due end, -1 when empty

void Rescan() {
  Earliest = -1;
  for (int i = 0; i < Count; ++i)
    if (Earliest < 0 || Entries[i].Due < Entries[Earliest].Due) Earliest = i;
}
}  // namespace

void ClearNoteEnds() {
  Count = 0;
  Earliest = -1;
}

bool NoteEndsEmpty() { return Count == 0; }
int NoteEndCount() { return Count; }

int32_t EarliestNoteEndDue() { return Earliest >= 0 ? Entries[Earliest].Due : kMaxInt; }

bool TakeEarliestNoteEnd(TNoteEnd& out) {
  if (Earliest < 0) return false;
  out = Entries[Earliest];
  Entries[Earliest] = Entries[Count - 1];
  --Count;
  Rescan();
  return true;
}

bool AddNoteEnd(const TNoteEnd& e, TNoteEnd& evicted) {
  bool evictedOne = false;
  if (Count >= kCapacity) evictedOne = TakeEarliestNoteEnd(evicted);
  Entries[Count] = e;
  if (Earliest < 0 || e.Due < Entries[Earliest].Due) Earliest = Count;
  ++Count;
  return evictedOne;
}

}  // namespace vx::engine
