#pragma once
// Conversions between ticks, milliseconds, samples and audio-file byte
// offsets through the tempo-segment caches, so that the audio side never
// moves TempoCursor or TempoVars.
//
// TempoSegmentCache (core/tempo_map.h) serves the main side and is used under
// TempoLock; PlaybackTempoSegmentCache serves the playback side alone. The
// engine-segment conversions read TempoVars as the engine keeps it.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

// The song's audio format (set by the audio set-up through SetSongAudioFormat).
extern int32_t SongSampleRate;
extern uint8_t SongFileBits;
extern int32_t MonoFileBytesPerSecond;  // Trunc(SongFileBits / 8) x SongSampleRate
extern uint16_t SampleAlignBytes;       // bytes of one mono sample in a track file
void SetSongAudioFormat(int32_t sampleRate, uint8_t fileBits);

extern TTempoVarsRec PlaybackTempoSegmentCache;
extern TempoRec* PlaybackTempoSegmentCursor;

// Chases: the segment holding the tick (the cursor is cleared when no later
// change follows), or the time.
void ChaseTempoSegment(int32_t tick);
void ChasePlaybackTempoSegment(int32_t tick);
void ChasePlaybackTempoSegmentByMs(double ms);

// Ticks to milliseconds in a cache's segment, no chase.
int64_t SegmentTicksToMs(int32_t tick);
int64_t PlaybackSegmentTicksToMs(int32_t tick);
double SegmentTicksToMsFloat(int32_t tick);
double PlaybackSegmentTicksToMsFloat(int32_t tick);
// The same after ChaseTempoSegment(tick).
int64_t TicksToMs(int32_t tick);
// In the engine's segment (TempoVars); the clamped forms count a tick before
// the segment start as the start.
int64_t EngineTicksToMs(int32_t tick);
int64_t EngineTicksToMsClamped(int32_t tick);
double EngineTicksToMsFloat(int32_t tick);

// Milliseconds to ticks. useEngineSegment copies TempoVars into the cache
// instead of chasing by time.
int32_t MsToTicks(int32_t ms, bool useEngineSegment);
double MsToTicksFloat(bool useEngineSegment, double ms);

// Mono track-file byte offsets.
int32_t TicksToFileBytesAligned(int32_t tick);
int32_t SegmentTicksToFileBytes(int32_t tick);
int32_t FileBytesToTicks(int32_t bytes);
double FileBytesToMsFloat(int64_t bytes);

// Samples at the song's rate.
int64_t SamplesToMs(int64_t samples);
int64_t SongSamplesToMs(int64_t samples);
int32_t SamplesToTicks(int64_t samples, bool useEngineSegment);

}  // namespace vx
