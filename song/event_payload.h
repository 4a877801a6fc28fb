#pragma once
// Payloads of sysex events (kind 125) and audio-region events (kind 126). The
// node keeps a 32-bit handle from the platform handle table, packed as
// ByteB = bits 24-31, ByteC = bits 16-23, Dur = bits 0-15; the handle stands
// for the address of the payload block (sysex: a signed 32-bit byte count and
// the bytes) or of the region's TWaveEvent. The engine resolves the handle
// with HandleTarget on its own thread.
#include <cstdint>
#include <string>

#include "core/shared_records.h"
#include "platform/handles.h"

namespace vx {

struct TWaveEvent;

// The record last unpacked by GetWaveEvent; cleared when it is freed.
extern TWaveEvent* CurrentWaveEvent;

// The packed handle of a kind-125 or kind-126 event.
uint32_t GetEventPayload(const EvRec* e);
// The block the packed handle stands for; nil when there is none.
void* GetEventPayloadBlock(const EvRec* e);
// Packs the handle of the block into the event (0 for nil); false when the
// handle table is full (the event is then left without a payload).
bool SetEventPayload(EvPntr e, void* block);
TWaveEvent* GetWaveEvent(const EvRec* e);
// Frees the record (DisposeWaveEvent); the caller's pointer keeps its value.
void FreeWaveEvent(TWaveEvent* wave);
// The file's folder and base name with the extension ".OVU".
std::string OverviewFileName(const std::string& waveFileName);
// Payload blocks are shared by copies of an event and never freed by the list
// operations: this reads the handle and leaves the block alone.
uint32_t ReleaseEventPayload(const EvRec* e);

// Temporary wave files the program created. Only these, and only inside the
// program's private temp folder, are ever erased with their regions: a file
// name read from a song names somebody's file, not a temporary one.
void NoteOwnTempFile(const std::string& path);
bool IsOwnTempFile(const std::string& path);
void ForgetOwnTempFile(const std::string& path);

// Erases the temporary wave file and its overview file of every audio region
// from first through last whose FileOffset is 0; files that cannot be erased
// are skipped.
void EraseRegionFiles(EvPntr first, EvPntr last);

}  // namespace vx
