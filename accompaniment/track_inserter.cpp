#include "accompaniment/track_inserter.h"

#include "core/event_list.h"
#include "core/shared_globals.h"

namespace vx {

TTrackInserter::TTrackInserter(int slot) : slot_(slot) {}

bool TTrackInserter::Insert(uint8_t eventType, uint8_t byteB, uint8_t byteC, int32_t timeStamp, uint16_t dur) {
  if (slot_ < 1 || slot_ > kTrackSlotCount || !TrackVars || !TimeVars) return false;
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  if (!e) return false;
  e->EventType = eventType;
  e->ByteB = byteB;
  e->ByteC = byteC;
  e->TimeStamp = timeStamp;
  e->Dur = eventType == kTextEventType ? 0 : dur;
  e->ScoreBits = 0;
  EvPntr& head = TrackEventHeads[slot_];
  EvPntr& tail = TrackEventTails[slot_];
  const bool wasEmpty = TrackVars->EventCount[slot_] == 0 || !head;
  if (wasEmpty) {
    head = tail = e;
    e->next = nullptr;
    prev_ = e;
  } else {
    EvPntr p = prev_;
    if (!p || p->TimeStamp > timeStamp) p = head->TimeStamp <= timeStamp ? head : nullptr;
    if (!p) {
      e->next = head;
      head = e;
    } else {
      if (tail->TimeStamp <= timeStamp) p = tail;
      while (p != tail && p->next->TimeStamp <= timeStamp) p = p->next;
      e->next = p == tail ? nullptr : p->next;
      p->next = e;
      if (p == tail) tail = e;
    }
    prev_ = e;
  }
  if (timeStamp > TimeVars->EndTick && TrackVars->PlayState[slot_] != 0) TimeVars->EndTick = timeStamp;
  if (wasEmpty) {
    ++TrackVars->UsedTrackCount;
    if (slot_ <= kSongTrackCount && slot_ > TrackVars->LastUsedTrack)
      TrackVars->LastUsedTrack = static_cast<uint8_t>(slot_);
  }
  ++TrackVars->EventCount[slot_];
  ++TotalEventCount;
  ++inserted_;
  return true;
}

}  // namespace vx
