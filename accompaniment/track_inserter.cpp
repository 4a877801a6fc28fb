/*
 * Links single events into a track's list by time and keeps the head, tail and song counters in
 * step. The cursor prev_ points at a live node between calls, so nodes of this track must not be
 * freed while an inserter is in use.
 */
#include "accompaniment/track_inserter.h"

#include "song/event_list.h"
#include "song/shared_globals.h"

namespace vx {

TTrackInserter::TTrackInserter(int slot) : slot_(slot) {}

bool TTrackInserter::Insert(uint8_t eventType, uint8_t byteB, uint8_t byteC, int32_t timeStamp, uint16_t dur) {
  if (slot_ < 1 || slot_ > kTrackSlotCount || !Song.TrackVars || !Song.TimeVars) return false;
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  if (!e) return false;
  e->EventType = eventType;
  e->ByteB = byteB;
  e->ByteC = byteC;
  e->TimeStamp = timeStamp;
  e->Dur = eventType == kTextEventType ? 0 : dur;
  e->ScoreBits = 0;
  EvPntr& head = Song.TrackEventHeads[slot_];
  EvPntr& tail = Song.TrackEventTails[slot_];
  const bool wasEmpty = Song.TrackVars->EventCount[slot_] == 0 || !head;
  if (wasEmpty) {
    head = tail = e;
    e->next = nullptr;
    prev_ = e;
  } else {
    EvPntr p = prev_;
    // The cursor serves only if it is not later than the new event; otherwise the walk restarts at
    // the head. A null p means the event precedes them all and becomes the head.
    if (!p || p->TimeStamp > timeStamp) p = head->TimeStamp <= timeStamp ? head : nullptr;
    if (!p) {
      e->next = head;
      head = e;
    } else {
      // The jump to the tail makes appending cheap wherever the cursor stands.
      if (tail->TimeStamp <= timeStamp) p = tail;
      while (p != tail && p->next->TimeStamp <= timeStamp) p = p->next;
      e->next = p == tail ? nullptr : p->next;
      p->next = e;
      if (p == tail) tail = e;
    }
    prev_ = e;
  }
  if (timeStamp > Song.TimeVars->EndTick && Song.TrackVars->PlayState[slot_] != 0) Song.TimeVars->EndTick = timeStamp;
  if (wasEmpty) {
    ++Song.TrackVars->UsedTrackCount;
    if (slot_ <= kSongTrackCount && slot_ > Song.TrackVars->LastUsedTrack)
      Song.TrackVars->LastUsedTrack = static_cast<uint8_t>(slot_);
  }
  ++Song.TrackVars->EventCount[slot_];
  ++TotalEventCount;
  ++inserted_;
  return true;
}

}  // namespace vx
