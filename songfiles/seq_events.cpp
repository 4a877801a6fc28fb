/*
 * Translates between the song's event nodes and the plain structs, strings and byte vectors that
 * song files use. The setters copy content into pool texts, payload blocks or wave-event records
 * and hang it on a node, and the getters copy it back out, so callers never hold the lists' own
 * memory. The slot functions work on the shared Song, whose chains run from a slot's head to its
 * tail.
 */
#include "songfiles/seq_events.h"

#include <algorithm>
#include <cstring>

#include "song/wave_event.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "core/memory.h"
#include "song/shared_globals.h"
#include "song/text_pool.h"
#include "songfiles/seq_format.h"

namespace vx {

EvPntr SeqAllocNode() {
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  return e;
}

void SeqFreeBareChain(EvPntr head) {
  while (head) {
    EvPntr next = head->next;
    FreeEvRec(head);
    head = next;
  }
}

bool SeqSetText(EvPntr e, const std::string& text) {
  std::string t = text;
  // For a text event Dur holds the pool's number for the text, not a length; 0 means nothing was
  // stored.
  e->Dur = AddPoolText(t);
  return e->Dur != 0;
}

bool SeqSetPayload(EvPntr e, const std::vector<uint8_t>& bytes) {
  // The block is a 32-bit byte count followed by the bytes: 3 bytes take 7. The cap keeps count
  // plus prefix within 32 bits.
  const int32_t n = int32_t(std::min<size_t>(bytes.size(), INT32_MAX - 8));
  auto* block = static_cast<uint8_t*>(MemAlloc(size_t(n) + 4));
  if (!block) return false;
  std::memcpy(block, &n, 4);
  if (n > 0) std::memcpy(block + 4, bytes.data(), size_t(n));
  // On success the event owns the block; on failure it is still ours to free.
  if (SetEventPayload(e, block)) return true;
  MemFree(block);
  return false;
}

bool SeqSetRegion(EvPntr e, const TSeqRegion& r) {
  TWaveEvent* w = NewWaveEvent();
  if (!w) return false;
  w->MS = int32_t(std::clamp<double>(r.MS, 0, INT32_MAX));
  w->FileSize = int32_t(std::min<uint32_t>(r.FileSize, INT32_MAX));
  w->WaveDataSize = int32_t(std::min<uint32_t>(r.WaveDataSize, INT32_MAX));
  w->FileOffset = r.FileOffset;
  w->FileDataOffset = r.FileDataOffset;
  w->TempFileName = r.TempFileName;
  // The size comes from the Overview string itself; r.OvuSize is not consulted.
  w->OvuSize = int32_t(r.Overview.size());
  if (!r.Overview.empty()) {
    if (!GlobalAllocRec(w->OvuPtr, r.Overview.size())) {
      DisposeWaveEvent(w);
      return false;
    }
    std::memcpy(w->OvuPtr, r.Overview.data(), r.Overview.size());
  }
  if (SetEventPayload(e, w)) return true;
  DisposeWaveEvent(w);
  return false;
}

std::string SeqEventText(const EvRec* e) {
  const char* t = GetPoolText(e->Dur);
  return t ? t : "";
}

// False means the event has no block; a stored count of 0 still returns true, with bytes empty.
bool SeqEventPayload(const EvRec* e, std::vector<uint8_t>& bytes) {
  bytes.clear();
  const auto* block = static_cast<const uint8_t*>(GetEventPayloadBlock(e));
  if (!block) return false;
  int32_t n = 0;
  std::memcpy(&n, block, 4);
  if (n > 0) bytes.assign(block + 4, block + 4 + n);
  return true;
}

bool SeqEventRegion(const EvRec* e, TSeqRegion& r) {
  const TWaveEvent* w = GetWaveEvent(e);
  if (!w) return false;
  r.MS = w->MS;
  r.FileSize = uint32_t(std::max(w->FileSize, 0));
  r.WaveDataSize = uint32_t(std::max(w->WaveDataSize, 0));
  r.FileOffset = w->FileOffset;
  r.FileDataOffset = w->FileDataOffset;
  r.TempFileName = w->TempFileName;
  r.Overview.clear();
  if (w->OvuPtr && w->OvuSize > 0) r.Overview.assign(static_cast<const char*>(w->OvuPtr), size_t(w->OvuSize));
  r.OvuSize = uint32_t(r.Overview.size());
  return true;
}

void SeqSetRegionNewOffset(const EvRec* e, int64_t offset) {
  if (TWaveEvent* w = GetWaveEvent(e)) w->NewOffset = int32_t(std::min<int64_t>(offset, INT32_MAX));
}

void SeqFreeSlot(int slot) { FreeTrackEvents(slot); }

void SeqFreeChain(EvPntr first, EvPntr last) {
  EvPntr walk = nullptr;
  if (first) FreeEventRange(walk, first, last, true);
}

void SeqRecountSong() {
  TotalEventCount = 0;
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    int32_t n = 0;
    // Stops after the slot's tail, whatever its next points to.
    for (EvPntr e = Song.TrackEventHeads[s]; e; e = e == Song.TrackEventTails[s] ? nullptr : e->next) ++n;
    Song.TrackVars->EventCount[s] = n;
    TotalEventCount += n;
  }
  RecountMidiTracks();
  UpdateSongEnd();
  ChaseAllTracks(0);
}

// A track also counts as used through its partner slot, kSongTrackCount higher: with 48 tracks,
// events in slot 50 alone give 2.
int SeqHighestUsedTrack() {
  for (int s = kSongTrackCount; s >= 1; --s)
    if (Song.TrackEventHeads[s] || Song.TrackEventHeads[s + kSongTrackCount]) return s;
  return 0;
}

bool SeqAnyAudioTrackHasData() {
  for (int s = 1; s <= kTrackSlotCount; ++s)
    for (EvPntr e = Song.TrackEventHeads[s]; e; e = e == Song.TrackEventTails[s] ? nullptr : e->next)
      if (e->EventType == kAudioEvent) return true;
  return false;
}

}  // namespace vx
