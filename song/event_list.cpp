/*
 * Maintains the per-slot event lists: building nodes, merging them in time order, unlinking and
 * freeing them, and finding them by position or tick. New events pass through the scratch list,
 * and MergeScratchIntoTrack weaves that list into a slot. Head, tail, cursor and event count of a
 * slot have to change together, since the walks trust the tail and several functions take a count
 * of 0 to mean an empty slot. ChaseAllTracks places the cursors for a tick; merging rewinds them,
 * so an insert chases again afterwards.
 */
#include "song/event_list.h"

#include <cstring>

#include "core/error_box_hook.h"
#include "core/event_pool.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "core/window_handles.h"
#include "platform/handles.h"
#include "song/event_payload.h"
#include "song/meter_map.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"

namespace vx {

int32_t TotalEventCount = 0;
EvPntr ScratchHead = nullptr;
EvPntr ScratchTail = nullptr;
EvPntr ScratchCursor = nullptr;
uint8_t TrackChaseFlags[kTrackSlotCount + 1] = {};
int32_t LastReadTimeStamp = 0;
EvPntr NthEventCacheEvent = nullptr;
int32_t NthEventCacheIndex = 0;
uint8_t StereoEditChannel[kSongTrackCount + 1] = {};

namespace {

// Slots count from 1. Slot 0 fails here, though GetEventBeforeCursor takes it to mean the scratch
// list.
bool ValidSlot(int slot) { return slot >= 1 && slot <= kTrackSlotCount; }

// Can only move the song end later; UpdateSongEnd is the one that can bring it back.
void RaiseEndTickForSlot(int slot, int32_t tick) {
  if (tick > Song.TimeVars->EndTick && Song.TrackVars->PlayState[slot] != 0) Song.TimeVars->EndTick = tick;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes and fields

void AllocEvRec(void*& p, uint16_t size) { p = PoolAllocNode(size); }

void AllocEvRec(EvPntr& p, uint16_t size) { p = static_cast<EvPntr>(PoolAllocNode(size)); }

// A freed node loses its handle, so a notice still on its way (a note the
// engine played) finds nothing instead of the freed block or its next owner.
void FreeEvRec(void*& p, uint16_t) {
  ReleasePointerHandle(p);
  PoolFreeNode(p);
  p = nullptr;
}

// The caller's own variable is set to null, so anything still needed from the node, such as its
// next pointer, must be read before the call.
void FreeEvRec(EvPntr& p, uint16_t) {
  ReleasePointerHandle(p);
  PoolFreeNode(p);
  p = nullptr;
}

// The stamp is also remembered for LastTimeStamp; a null event gives 0 and remembers 0.
int32_t GetTimeStamp(const EvRec* e) {
  LastReadTimeStamp = e ? e->TimeStamp : 0;
  return LastReadTimeStamp;
}

int32_t LastTimeStamp() { return LastReadTimeStamp; }

void SetTimeStamp(EvPntr e, int32_t tick) { e->TimeStamp = tick; }

uint8_t GetByteC(const EvRec* e) { return e->ByteC; }

void SetByteC(EvPntr e, uint8_t value) { e->ByteC = value; }

// ---------------------------------------------------------------------------
// Inserting and merging

namespace {

// Builds one node, merges it as a batch of one, then brings counts, song end and cursors up to
// date. Returns null, with nothing changed, for a slot out of range or when no node can be had.
EvPntr InsertBuilt(int slot, uint8_t eventType, uint8_t byteB, uint8_t byteC, int32_t timeStamp, uint16_t dur,
                   uint32_t scoreBits, bool notify) {
  if (!ValidSlot(slot)) return nullptr;
  // The merge rewinds all cursors to tick 0, so the song position is noted here for the chase that
  // puts them back.
  const int32_t remembered = Song.TimeVars->CurrentTick.load();
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  if (!e) return nullptr;
  e->EventType = eventType;
  e->ByteB = byteB;
  e->ByteC = byteC;
  e->TimeStamp = timeStamp;
  e->Dur = eventType == kTextEventType ? 0 : dur;
  e->ScoreBits = scoreBits;
  const bool wasEmpty = Song.TrackVars->EventCount[slot] == 0;
  // The scratch list may hold a take being recorded: the one new node goes
  // through it on its own and the take is put back afterwards.
  const EvPntr takeHead = ScratchHead, takeTail = ScratchTail, takeCursor = ScratchCursor;
  // The node's next pointer need not be set: the merge either links it to a follower or clears it
  // as the new tail.
  ScratchHead = ScratchTail = ScratchCursor = e;
  MergeScratchIntoTrack(slot, false);
  ScratchHead = takeHead;
  ScratchTail = takeTail;
  ScratchCursor = takeCursor;
  if (timeStamp > Song.TimeVars->EndTick) Song.TimeVars->EndTick = timeStamp;
  if (wasEmpty) {
    ++Song.TrackVars->UsedTrackCount;
    if (slot <= kSongTrackCount && slot > Song.TrackVars->LastUsedTrack)
      Song.TrackVars->LastUsedTrack = static_cast<uint8_t>(slot);
  }
  // Raised after the merge, which takes a count of 0 to mean an empty slot, and before the chase,
  // which would skip this slot while the count is still 0.
  ++Song.TrackVars->EventCount[slot];
  ++TotalEventCount;
  ChaseAllTracks(remembered);
  if (notify) {
    PostMessage(MainWindowHandle, WM_USER + 101, 0, 0);
    PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  }
  return e;
}

}  // namespace

EvPntr InsertEvent(int slot, uint8_t eventType, uint8_t byteB, uint8_t byteC, int32_t timeStamp, uint16_t dur,
                   bool notify) {
  return InsertBuilt(slot, eventType, byteB, byteC, timeStamp, dur, 0, notify);
}

void InsertEventWithScoreBits(int slot, uint8_t eventType, uint8_t byteB, uint8_t byteC, int32_t timeStamp,
                              uint16_t dur, uint16_t scoreBits, bool notify) {
  InsertBuilt(slot, eventType, byteB, byteC, timeStamp, dur, scoreBits, notify);
}

// Merges the scratch list, itself in time order, in one pass over the slot. With slot ticks 0,
// 480, 960 and scratch ticks 480, 1200 the result is 0, 480, 480, 960, 1200; afterEqual decides
// whether the new 480 stands behind the old one (true) or ahead of it (false). Event counts are
// left to the caller.
void MergeScratchIntoTrack(int slot, bool afterEqual) {
  ScratchCursor = ScratchHead;
  // The walk starts at the slot's cursor, so the cursor must first go back to the beginning or
  // earlier insertion points would be passed over.
  ChaseAllTracks(0);
  if (!ValidSlot(slot) || !ScratchHead) {
    ScratchHead = nullptr;
    ScratchCursor = nullptr;
    return;
  }
  EvPntr& head = Song.TrackEventHeads[slot];
  EvPntr& tail = Song.TrackEventTails[slot];
  EvPntr& cursor = Song.TrackEventCursors[slot];
  if (Song.TrackVars->EventCount[slot] == 0 || !head) {
    head = ScratchHead;
    tail = ScratchTail;
    RaiseEndTickForSlot(slot, tail->TimeStamp);
  } else {
    EvPntr prev = head;
    if (head->TimeStamp > ScratchHead->TimeStamp || (!afterEqual && head->TimeStamp == ScratchHead->TimeStamp))
      head = ScratchHead;
    // After the rewind this is normally the old head, even when head has just been moved to the
    // first new node.
    EvPntr c = cursor ? cursor : prev;
    if (ScratchHead->TimeStamp > tail->TimeStamp || (afterEqual && ScratchHead->TimeStamp == tail->TimeStamp)) {
      // The whole batch belongs after the slot's last event: the walk would
      // end there, so go there at once (appending in time order stays cheap).
      c = tail;
      cursor = tail;
    }
    while (ScratchHead) {
      EvPntr s = ScratchHead;
      if (c->TimeStamp > s->TimeStamp || (!afterEqual && c->TimeStamp == s->TimeStamp)) {
        // The rest of the batch is saved before s->next is overwritten below; the batch's last
        // node leaves null, which ends the loop.
        ScratchHead = s == ScratchTail ? nullptr : s->next;
        // The new node points at its follower before anything points at it,
        // so a walk on another thread never meets a half-linked node.
        s->next = c;
        // If s has already become the head, prev is still the old head, and linking it to s would
        // close the list into a ring.
        if (s != head) prev->next = s;
        prev = s;
        ScratchCursor = ScratchHead;
      } else if (c != tail) {
        prev = c;
        c = c->next;
        cursor = c;
      } else {
        // Everything left lies after the slot's last event, so it is attached in one step and the
        // batch's tail becomes the slot's tail.
        c->next = ScratchHead;
        tail = ScratchTail;
        RaiseEndTickForSlot(slot, tail->TimeStamp);
        break;
      }
    }
  }
  ScratchHead = nullptr;
  ScratchCursor = nullptr;
  // ScratchTail may carry any next pointer, so the end of the list is closed here whichever path
  // was taken.
  tail->next = nullptr;
}

// Links a copy of source directly beside neighbour without searching for its place. The caller
// must pick a neighbour whose other side also fits the copy's time. A null neighbour makes the
// copy the slot's whole list, so it is meant for an empty slot.
EvPntr InsertEventCopy(const EvRec* source, int slot, EvPntr neighbour, bool before) {
  if (!ValidSlot(slot)) return nullptr;
  EvPntr copy = nullptr;
  AllocEvRec(copy, kEvRecSize);
  if (!copy) return nullptr;
  std::memcpy(static_cast<void*>(copy), source, sizeof(EvRec));
  if (neighbour) {
    // The requested side gives way to time order: a copy at 960 asked to go before a neighbour at
    // 480 is put after it.
    if (before && copy->TimeStamp > neighbour->TimeStamp)
      before = false;
    else if (!before && copy->TimeStamp < neighbour->TimeStamp)
      before = true;
  }
  EvPntr& head = Song.TrackEventHeads[slot];
  EvPntr& tail = Song.TrackEventTails[slot];
  if (!neighbour) {
    head = copy;
    tail = copy;
  } else if (before) {
    // The copy gets its follower first; only then does the head or the previous node point to it.
    copy->next = neighbour;
    if (neighbour == head)
      head = copy;
    else
      FindPrevEvent(head, neighbour)->next = copy;
  } else {
    copy->next = neighbour->next;
    neighbour->next = copy;
    if (neighbour == tail) tail = copy;
  }
  ++Song.TrackVars->EventCount[slot];
  ++TotalEventCount;
  if (Song.TrackVars->EventCount[slot] == 1) ++Song.TrackVars->UsedTrackCount;
  return copy;
}

// ---------------------------------------------------------------------------
// Removing and freeing

EvPntr UnlinkEvent(int slot, EvPntr e) {
  // Returns the event after the removed one, or null if that was the last, so a caller can delete
  // while walking. The event must belong to this slot, because the search for its predecessor has
  // to succeed. Only the node is freed, not text or a wave it refers to, and EndTick stays as it
  // was.
  if (!ValidSlot(slot) || !e) return nullptr;
  EvPntr& head = Song.TrackEventHeads[slot];
  EvPntr& tail = Song.TrackEventTails[slot];
  EvPntr result;
  if (e == head && e != tail) {
    head = e->next;
    result = e->next;
  } else if (e == tail && e != head) {
    EvPntr p = FindPrevEvent(head, e);
    tail = p;
    p->next = nullptr;
    result = nullptr;
  } else if (e == head) {
    // The only event: the list is empty, its tail too.
    head = nullptr;
    tail = nullptr;
    result = nullptr;
  } else {
    EvPntr p = FindPrevEvent(head, e);
    p->next = e->next;
    result = e->next;
  }
  // Pointers to the freed node would dangle: move them to its follower.
  if (Song.TrackEventCursors[slot] == e) Song.TrackEventCursors[slot] = result ? result : tail;
  // GetNthEvent would otherwise resume from the freed node.
  if (NthEventCacheEvent == e) {
    NthEventCacheEvent = nullptr;
    NthEventCacheIndex = 0;
  }
  FreeEvRec(e);
  --Song.TrackVars->EventCount[slot];
  --TotalEventCount;
  // The number of used tracks and the highest one can only change when a slot becomes empty.
  if (Song.TrackVars->EventCount[slot] == 0) RecountMidiTracks();
  return result;
}

void UnlinkNthEvent(int slot, uint16_t n) {
  if (!ValidSlot(slot) || Song.TrackVars->EventCount[slot] == 0) return;
  // This n counts from 0, while GetNthEventOfTrack counts from 1.
  EvPntr e = GetNthEventOfTrack(slot, static_cast<int32_t>(n) + 1);
  if (e) UnlinkEvent(slot, e);
}

// Frees the nodes from first through last, or up to a null next, along with the text they own and,
// if withAudio is set, their waves. Both walk and first end up null. The slot's tail and the event
// counts are not touched, so the caller has to reset them.
void FreeEventRange(EvPntr& walk, EvPntr& first, EvPntr& last, bool withAudio) {
  walk = first;
  if (!first) return;
  // Has to come before the loop, because the file names are read from the wave records freed
  // there.
  if (withAudio) EraseRegionFiles(first, last);
  for (;;) {
    walk = first;
    const bool atLast = walk == last || !walk->next;
    // The follower is read while the node still exists; after FreeEvRec it is out of reach.
    if (!atLast) first = walk->next;
    switch (walk->EventType) {
      case kTextEventType:
        FreeEventPoolText(walk);
        break;
      case kSysexEventType:
        ReleaseEventPayload(walk);
        break;
      case kAudioEventType:
        if (withAudio) FreeWaveEvent(GetWaveEvent(walk));
        break;
      default:
        break;
    }
    // Clearing the pointer is enough, as GetNthEvent ignores the cached index without it.
    if (NthEventCacheEvent == walk) NthEventCacheEvent = nullptr;
    FreeEvRec(walk);
    if (atLast) {
      first = nullptr;
      return;
    }
  }
}

void FreeTrackEvents(int slot) {
  if (!ValidSlot(slot)) return;
  // TrackType 2 and 3 are the types whose wave records and temporary files go with the events.
  const bool withAudio = Song.TrackVars->TrackType[slot] == 2 || Song.TrackVars->TrackType[slot] == 3;
  if (Song.TrackEventHeads[slot])
    FreeEventRange(Song.TrackEventCursors[slot], Song.TrackEventHeads[slot], Song.TrackEventTails[slot], withAudio);
  // The tail and cursor named freed records: an append after the tail would
  // write into freed memory.
  Song.TrackEventHeads[slot] = Song.TrackEventTails[slot] = Song.TrackEventCursors[slot] = nullptr;
  Song.TrackVars->EventCount[slot] = 0;
}

// ---------------------------------------------------------------------------
// Walking and positions

EvPntr FindPrevEvent(EvPntr start, EvPntr target) {
  // Searches from start, as nodes have no link backwards, so the cost grows with the distance. The
  // result is null if target is start itself or is not in the list.
  EvPntr e = start;
  while (e && e->next != target) e = e->next;
  return e;
}

EvPntr GetEventBeforeCursor(int slot) {
  if (slot == 0) return FindPrevEvent(ScratchHead, ScratchCursor);
  if (!ValidSlot(slot)) return nullptr;
  return FindPrevEvent(Song.TrackEventHeads[slot], Song.TrackEventCursors[slot]);
}

// At the tail e keeps its value and the result is false, so a loop ends with e on the last event.
bool NextEventInTrack(int slot, EvPntr& e) {
  if (!ValidSlot(slot) || !e || e == Song.TrackEventTails[slot]) return false;
  e = e->next;
  return true;
}

// Positions count from 1. In a slot of five events the third gives 3, and an event that is not in
// the list gives 5, the tail's position; an empty slot gives 1.
int32_t EventIndexInTrack(int slot, const EvRec* e) {
  if (!ValidSlot(slot)) return 0;
  if (Song.TrackVars->EventCount[slot] == 0 || !Song.TrackEventHeads[slot]) return Song.TrackVars->EventCount[slot] + 1;
  int32_t i = 1;
  for (EvPntr w = Song.TrackEventHeads[slot]; w != e && w != Song.TrackEventTails[slot]; w = w->next) ++i;
  return i;
}

// An n beyond the end gives the last event, not null, and an n below 1 gives the first.
EvPntr GetNthEventOfTrack(int slot, int32_t n) {
  if (!ValidSlot(slot) || Song.TrackVars->EventCount[slot] == 0) return nullptr;
  EvPntr e = Song.TrackEventHeads[slot];
  const EvPntr last = Song.TrackEventTails[slot];
  for (int32_t i = 1; i < n && e && e != last; ++i) e = e->next;
  return e;
}

// Positions count from 0, and out keeps its value when there is no such event, so callers preset
// it to null. Without fromStart the walk resumes at the cached event: asking for 10 and then 12
// takes two steps. The cache knows neither its slot nor later insertions and only moves forward,
// so pass fromStart on changing slot, going back or after an insert.
void GetNthEvent(int slot, EvPntr& out, int32_t n, bool fromStart) {
  if (!ValidSlot(slot)) return;
  const int32_t count = Song.TrackVars->EventCount[slot];
  if (count == 0 || count - 1 < n || n < 0 || !Song.TrackEventHeads[slot]) return;
  EvPntr e;
  int32_t i;
  if (fromStart || n == 0 || !NthEventCacheEvent) {
    e = Song.TrackEventHeads[slot];
    i = 0;
  } else {
    e = NthEventCacheEvent;
    i = NthEventCacheIndex;
  }
  const EvPntr last = Song.TrackEventTails[slot];
  while (i < n && e != last) {
    e = e->next;
    ++i;
  }
  NthEventCacheEvent = e;
  NthEventCacheIndex = i;
  out = e;
}

// Returns 0 when the position does not exist. The lookup restarts the shared cache, so calling
// this in the middle of a resumed walk moves that walk's position.
uint8_t GetNthEventType(int slot, uint16_t n) {
  EvPntr e = nullptr;
  GetNthEvent(slot, e, n, true);
  return e ? e->EventType : 0;
}

uint8_t GetNthEventByteB(int slot, uint16_t n) {
  EvPntr e = nullptr;
  GetNthEvent(slot, e, n, true);
  return e ? e->ByteB : 0;
}

// Leaves big as it was when the position does not exist, so callers that need to notice this must
// preset it. Reading the stamp also updates LastReadTimeStamp.
void GetBigEvent(int slot, BigEvent& big, int32_t n, bool fromStart) {
  EvPntr e = nullptr;
  GetNthEvent(slot, e, n, fromStart);
  if (!e) return;
  big.Stamp = GetTimeStamp(e);
  big.Data[0] = e->EventType;
  big.Data[1] = e->ByteB;
  big.Data[2] = e->ByteC;
  big.Dur = e->Dur;
  big.ScoreBits = e->ScoreBits & 0xFFFF;
}

void WriteBigEvt(int slot, const BigEvent& big, uint16_t n) {
  EvPntr e = nullptr;
  GetNthEvent(slot, e, n, true);
  if (!e) {
    ShowErrorBox(kWriteBigEvtInvalidText, PS(28));
    return;
  }
  e->EventType = big.Data[0];
  e->Dur = big.Dur;
  e->ScoreBits = big.ScoreBits;
  // The stamp is changed in place and the node is not moved, so it must stay between those of its
  // neighbours to keep the slot in order.
  e->TimeStamp = big.Stamp;
}

// ---------------------------------------------------------------------------
// Counts, song end and chase

void UpdateSongEnd() {
  // Rebuilds the song end from the tails, which hold each slot's latest stamp thanks to the time
  // order. Slots with PlayState 0 do not count, and without any counting slot the end is 0.
  int32_t end = 0;
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (Song.TrackVars->EventCount[s] > 0 && Song.TrackEventHeads[s] && Song.TrackVars->PlayState[s] != 0 &&
        Song.TrackEventTails[s]->TimeStamp > end)
      end = Song.TrackEventTails[s]->TimeStamp;
  Song.TimeVars->EndTick = end;
}

void UpdateHighestMidiTrack() {
  uint8_t last = 0;
  for (int s = kSongTrackCount; s >= 1; --s)
    if (Song.TrackVars->EventCount[s] > 0) {
      last = static_cast<uint8_t>(s);
      break;
    }
  Song.TrackVars->LastUsedTrack = last;
}

// Recounts from the event counts of slots 1 to kSongTrackCount, so those must be up to date before
// the call.
void RecountMidiTracks() {
  uint8_t used = 0;
  for (int s = 1; s <= kSongTrackCount; ++s)
    if (Song.TrackVars->EventCount[s] > 0) ++used;
  Song.TrackVars->UsedTrackCount = used;
  UpdateHighestMidiTrack();
}

int32_t CountPlayingMidiTracks() {
  int32_t n = 0;
  // LastUsedTrack bounds the scan, so it must be current for a right count.
  for (int s = 1; s <= Song.TrackVars->LastUsedTrack && s <= kSongTrackCount; ++s)
    if (Song.TrackVars->EventCount[s] > 0 && Song.TrackVars->PlayState[s] != 0) ++n;
  return n;
}

// Puts each filled slot's cursor on its first event at or after tick. With events at 0, 480 and
// 960, tick 500 gives the event at 960 and flag 1. Tick 1000 also stops at 960, being the tail,
// but with flag 0: the flag is what tells a real hit from a list that has run out.
void ChaseAllTracks(int32_t tick, TSong& song) {
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    TrackChaseFlags[s] = 0;
    if (song.TrackVars->EventCount[s] == 0 || !song.TrackEventHeads[s]) continue;
    EvPntr e = song.TrackEventHeads[s];
    const EvPntr last = song.TrackEventTails[s];
    while (e != last && e->TimeStamp < tick) e = e->next;
    song.TrackEventCursors[s] = e;
    if (e->TimeStamp >= tick) TrackChaseFlags[s] = 1;
  }
  if (TempoHead) ChaseTempoToTick(tick, song);
  if (MeterHead) ChaseMeterToTick(tick, song);
}

// ---------------------------------------------------------------------------
// Track operations

bool IsTrackSelected(int slot) {
  if (slot < 1 || slot > kTrackSlotCount) return false;
  // A track owns two slots kSongTrackCount apart: with 48 tracks, slots 2 and 50 both lead to
  // track 2.
  const int t = slot <= kSongTrackCount ? slot : slot - kSongTrackCount;
  // The current track counts as selected even when its own mark is not set.
  const bool selected = Song.TrackVars->Selected[t] || t == Song.TrackVars->CurrentTrack;
  if (!selected) return false;
  if (Song.TrackVars->TrackType[t] == 3) {
    // When the edit covers the left channel only (1), the upper slot drops out; for the right only
    // (2), the lower one does.
    const uint8_t excluded = slot <= kSongTrackCount ? 2 : 1;
    if (StereoEditChannel[t] == excluded) return false;
  }
  return true;
}

// Changes the event in place without looking at its type, so callers should pass notes only.
void ApplyTrackTransposeVelocity(EvPntr e, uint16_t slot) {
  if (!e || slot > kTrackSlotCount) return;
  const int tr = Song.TrackVars->Transpose[slot];
  if (tr != 0) {
    const int b = e->ByteB;
    int n = tr + b;
    // A transposition that leaves 0 to 127 is replaced by as many whole octaves as fit, which
    // keeps the note name. Note 100 with +30 would be 130, so it becomes 100 + 2 x 12 = 124; note
    // 120 with +12 has no octave left and stays 120.
    if (n > 127)
      n = b + 12 * static_cast<int>(TruncInt64((127 - b) / 12.0));
    else if (n < 0)
      n = b - 12 * static_cast<int>(TruncInt64(b / 12.0));
    e->ByteB = static_cast<uint8_t>(n);
  }
  const int v = Song.TrackVars->VelocityOffset[slot];
  if (v != 0) {
    int c = e->ByteC + v;
    // Velocity is simply cut off at the limits: 110 with +30 gives 127.
    if (c < 0) c = 0;
    if (c > 127) c = 127;
    e->ByteC = static_cast<uint8_t>(c);
  }
}

// The mask accepts a note-on of any MIDI channel. Text, sysex and audio events have type bytes 125
// to 127, whose upper half is 0x70, so they fail the first test.
bool IsPlayableNote(const EvRec* e) {
  return e && (e->EventType & 0xF0) == 0x90 && e->ByteB != 0 && e->ByteC != 0 && e->Dur != 0;
}

bool IsPlayableNoteRec(const BigEvent& big) {
  return (big.Data[0] & 0xF0) == 0x90 && big.Data[1] != 0 && big.Data[2] != 0 && big.Dur != 0;
}

void ResetEventLists() {
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    // FreeTrackEvents reads the track table, which may not exist yet; the pointers are cleared
    // either way.
    if (Song.TrackVars) FreeTrackEvents(s);
    Song.TrackEventHeads[s] = Song.TrackEventTails[s] = Song.TrackEventCursors[s] = nullptr;
    TrackChaseFlags[s] = 0;
  }
  EvPntr walk = nullptr;
  // A copy of the tail is enough here, as FreeEventRange only compares against it; the scratch
  // pointers themselves are cleared below.
  EvPntr last = ScratchTail;
  if (ScratchHead) FreeEventRange(walk, ScratchHead, last, false);
  ScratchHead = ScratchTail = ScratchCursor = nullptr;
  TotalEventCount = 0;
  LastReadTimeStamp = 0;
  NthEventCacheEvent = nullptr;
  NthEventCacheIndex = 0;
  // The wave last looked up may have been freed with its event, so the pointer is dropped.
  CurrentWaveEvent = nullptr;
  for (auto& c : StereoEditChannel) c = 0;
  if (Song.TrackVars) {
    Song.TrackVars->UsedTrackCount = 0;
    Song.TrackVars->LastUsedTrack = 0;
  }
}

}  // namespace vx
