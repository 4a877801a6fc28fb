#pragma once
// The song model's event contents as the song files see them: nodes, text,
// payload and audio-region events, and the slot-wide operations around a
// load. Keeps the readers and writers apart from how the lists store texts,
// payload blocks and audio regions.
#include <cstdint>
#include <string>
#include <vector>

#include "core/shared_records.h"

namespace vx {

// An audio region as the song file carries it.
struct TSeqRegion {
  double MS = 0;
  uint32_t FileSize = 0;
  uint32_t WaveDataSize = 0;
  uint32_t OvuSize = 0;
  int32_t FileOffset = 0;
  int32_t FileDataOffset = 0;
  std::string TempFileName;
  std::string Overview;  // OvuSize bytes
};

// A zero-filled event node; nil when memory is exhausted.
EvPntr SeqAllocNode();
// Frees the nodes of a chain that holds no pool texts or payloads yet.
void SeqFreeBareChain(EvPntr head);

// Fill an event's content at commit time; false when the pool or memory is
// exhausted (the event then carries nothing).
bool SeqSetText(EvPntr e, const std::string& text);
bool SeqSetPayload(EvPntr e, const std::vector<uint8_t>& bytes);
bool SeqSetRegion(EvPntr e, const TSeqRegion& region);

// An event's content for writing.
std::string SeqEventText(const EvRec* e);
bool SeqEventPayload(const EvRec* e, std::vector<uint8_t>& bytes);
bool SeqEventRegion(const EvRec* e, TSeqRegion& region);
// Where a save put the region's audio inside the song file.
void SeqSetRegionNewOffset(const EvRec* e, int64_t offset);

// Empties a track slot (1..96), freeing texts, payloads and regions.
void SeqFreeSlot(int slot);
// Frees a clipboard chain.
void SeqFreeChain(EvPntr first, EvPntr last);
// Recounts the slots' events and MIDI tracks, the song end, and chases all
// tracks to tick 0.
void SeqRecountSong();
// Highest slot 1..48 holding events or a non-empty name.
int SeqHighestUsedTrack();
// Any audio track (type 2 or 3) holds regions.
bool SeqAnyAudioTrackHasData();

}  // namespace vx
