#pragma once
// Copies of a track slot's events between two ticks into a new chain, with
// every audio region met (whole or cut at the range's edges) given a new
// temporary wave file holding exactly the audio inside the range; the same
// walk measures what a copy would write. And the render of a slot's regions
// between two ticks into one wave file, gaps filled with silence.
// Main thread only; the engine must be off the lists while a slot changes.
#include <cstdint>
#include <string>

#include "core/shared_records.h"

namespace vx {

// Header and data bytes the last measuring copy would have written.
extern int64_t MeasuredAudioBytes;

// The file byte position of a tick (milliseconds through the tempo map x the
// mono file's bytes per second, whole samples), under TempoLock.
int64_t FileBytesAtTick(int32_t tick);
// Milliseconds of a tick through the tempo-segment cache, rounded, under TempoLock.
int32_t TickToMsRounded(int32_t tick);

// Copies (doCopy) or measures the events of first..last from cursor (the
// first event at or after fromTick) through thruTick into head..tail. The
// count of events copied; with doCopy clear, 1 when a piece of a region
// covering fromTick was met. A region file copy that came out short, or
// memory running out, sets CopyCameOutShort and ends the walk; the chain
// built so far is left to the caller to free.
int32_t CopyTrackEventsInRange(EvPntr& cursor, EvPntr first, EvPntr last, EvPntr& newEvent, EvPntr& head,
                               EvPntr& tail, int32_t fromTick, int32_t thruTick, int32_t shiftTicks,
                               bool makeRelative, bool doCopy, bool writeToolRequest, int32_t trackNumber,
                               bool useFilter, bool includeNodes, bool skipRegions, bool includeOthers);
// Copies every event in the range moved by shiftMs milliseconds.
int32_t CopyTrackEventsInRangeMs(EvPntr& cursor, EvPntr first, EvPntr last, EvPntr& newEvent, EvPntr& head,
                                 EvPntr& tail, int32_t fromTick, int32_t thruTick, int32_t shiftMs,
                                 bool makeRelative, bool doCopy, bool writeToolRequest, int32_t trackNumber,
                                 bool useFilter);

// The first event of first..last at or after tick; nil when none.
EvPntr FirstEventAtOrAfter(EvPntr first, EvPntr last, int32_t tick);
// Frees a chain built by a copy, its region records and their files.
void FreeCopiedChain(EvPntr& head, EvPntr& tail);
// One chain of a and b in time order (a's event first at equal ticks).
EvPntr MergeChainsInTimeOrder(EvPntr a, EvPntr b);
// Last event and count of a nil-terminated chain.
EvPntr ChainTail(EvPntr head, int32_t* count = nullptr);
// Makes a nil-terminated chain a slot's whole list (cursor at its head), the
// slot's and the song's event counts following.
void SetSlotList(int32_t slot, EvPntr head);

// Controllers 7, 87 and 102.
bool IsVolumeOrNodeController(const EvRec* e);

// Renders the regions of first..last between fromTick and thruTick into
// fileName (gaps, and with padStart/padEnd the range's edges, as silence).
// The number of regions rendered; bytes receives the audio bytes written and
// rangeStartTick the tick at which the file's audio starts. Without write it
// only adds up sizes. A render that gives 0 erases its file; every render
// starts a fresh file. False-equivalent -1 when the file could not be written
// whole (the file is erased).
int32_t RenderTrackAudioRangeToFile(const std::string& fileName, EvPntr first, EvPntr last, int32_t fromTick,
                                    int32_t thruTick, int64_t& bytes, int32_t& rangeStartTick, bool write,
                                    bool padStart, bool padEnd);

// The same into a new temporary wave file whose header sizes are fixed:
// name receives the file, or stays empty (the name given back) when the
// range holds no audio there. -1 when it could not be written whole (the
// file is erased), else the number of regions rendered.
int32_t RenderRangeToNewWaveFile(EvPntr first, EvPntr last, int32_t fromTick, int32_t thruTick, bool padStart,
                                 bool padEnd, std::string& name, int64_t& bytes, int32_t& rangeStartTick);

// Wraps a region file in a new kind-126 event (time stamp left to the caller);
// a file without audio data is erased and event left unchanged.
void MakeAudioEventFromWaveFile(const std::string& fileName, EvPntr& event);

}  // namespace vx
