#pragma once
// Conversions between ticks, milliseconds, samples and audio-file byte
// offsets through the tempo-segment caches, so that the audio side never
// moves TempoCursor or TempoVars.
//
// TempoSegmentCache (song/tempo_map.h) serves the main side and is used under
// TempoLock; PlaybackTempoSegmentCache serves the playback side alone. The
// engine-segment conversions read TempoVars as the engine keeps it.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

// The device stream (set through SetAudioStreamFormat).
extern uint8_t IOBits;                  // device bit depth
// Sets the song's audio format (song/song_audio_format.h) and the values
// derived from it; also updates StreamFileBlockAlign.
void SetSongAudioFormat(int32_t sampleRate, uint8_t fileBits);
void SetAudioStreamFormat(uint8_t ioBits, uint8_t channels);

// The ASIO driver's sample rate; until the driver layer installs its source
// the song's rate stands in.
using TAsioSampleRateSource = double (*)();
void SetAsioSampleRateSource(TAsioSampleRateSource source);
double AsioSampleRate();

struct TAudioTime {
  uint8_t AudioChannels = 1;           // 1 or 2
  uint16_t StreamFileBlockAlign = 2;   // Trunc(SongFileBits / 8) x AudioChannels
  uint16_t StreamIOBlockAlign = 2;     // Trunc(IOBits / 8) x AudioChannels

  TTempoVarsRec PlaybackTempoSegmentCache = {};
  TempoRec* PlaybackTempoSegmentCursor = nullptr;
};
extern TAudioTime AudioClock;

// Chases: the segment holding the tick (the cursor is cleared when no later
// change follows), or the time (ChaseTempoSegmentByMs is in song/tempo_map.h).
void ChaseTempoSegment(int32_t tick);
void ChasePlaybackTempoSegment(int32_t tick);
void ChasePlaybackTempoSegmentByMs(double ms);

// Ticks to milliseconds in a cache's segment, no chase.
int64_t SegmentTicksToMs(int32_t tick);
int64_t PlaybackSegmentTicksToMs(int32_t tick);
double SegmentTicksToMsFloat(int32_t tick);
double PlaybackSegmentTicksToMsFloat(int32_t tick);
// The tick difference taken as a signed 32-bit value.
int64_t SegmentTicksToMsU(uint32_t tick);
// The same after ChaseTempoSegment(tick).
int64_t TicksToMs(int32_t tick);
double TicksToMsFloat(int32_t tick);
// In the engine's segment (TempoVars); the clamped forms count a tick before
// the segment start as the start.
int64_t EngineTicksToMs(int32_t tick);
int64_t EngineTicksToMsClamped(int32_t tick);
double EngineTicksToMsFloat(int32_t tick);
// A duration in ticks at the engine's tempo.
int64_t TickSpanToMs(int32_t ticks);
long double TicksPerMs();

// Milliseconds to ticks. useEngineSegment copies TempoVars into the cache
// instead of chasing by time.
int32_t MsToTicks(int32_t ms, bool useEngineSegment);
int32_t PlaybackMsToTicks(int32_t ms, bool useEngineSegment);
int32_t MsToTicksTrunc(int32_t ms, bool useEngineSegment);
int32_t PlaybackMsToTicksTrunc(int32_t ms, bool useEngineSegment);
double MsToTicksFloat(bool useEngineSegment, double ms);
double PlaybackMsToTicksFloat(bool useEngineSegment, double ms);

// Mono track-file byte offsets, aligned down to whole samples.
int32_t TicksToFileBytesAligned(int32_t tick);
int64_t SegmentTicksToFileBytes64(int32_t tick);
// The segment a chase fills from one tempo record (PPQ and the rest from
// TempoVars), and SegmentTicksToFileBytes64 in a given segment: callers that
// convert many ticks take the records once and leave the caches alone.
TTempoVarsRec TempoSegmentOfRecord(const TempoRec& r);
int64_t TicksToFileBytes64In(const TTempoVarsRec& segment, int32_t tick);
int64_t PlaybackSegmentTicksToFileBytes64(int32_t tick);
// 32-bit forms stop at the largest aligned offset below 2 GiB.
int32_t SegmentTicksToFileBytes(int32_t tick);
int32_t PlaybackSegmentTicksToFileBytes(int32_t tick);
int32_t TicksToFileBytes(int32_t tick);
int32_t FileBytesToTicks(int32_t bytes);
int32_t FileBytesToTicksEx(int32_t bytes, bool useEngineSegment);
int64_t FileBytesToTicks64(bool useEngineSegment, int64_t bytes);
int64_t PlaybackFileBytesToTicks64(bool useEngineSegment, int64_t bytes);
int64_t FileBytesToMs(int64_t bytes);
double FileBytesToMsFloat(int64_t bytes);
int32_t MsToFileBytes(int64_t ms);

// Samples, frames and device streams at the song's rate.
int64_t EngineTicksToSamples(int32_t tick);
int64_t EngineTicksToSamplesPrecise(int32_t tick);
int64_t EngineTicksToAsioFrames(int32_t tick);
int32_t EngineTicksToStreamBytes(int32_t tick);
int64_t SamplesToMs(int64_t samples);
int64_t SongSamplesToMs(int64_t samples);
int64_t AsioFramesToMs(int64_t frames);
int32_t SamplesToTicks(int64_t samples, bool useEngineSegment);
int32_t PlaybackSamplesToTicks(int64_t samples, bool useEngineSegment);
int32_t SamplesToTicksTrunc(int64_t samples, bool useEngineSegment);
int32_t PlaybackSamplesToTicksTrunc(int64_t samples, bool useEngineSegment);
// Stream positions to ms; the result is aligned to the frame's byte count,
// so positions derived from it move in steps of that many milliseconds.
int32_t StreamFileBytesToMs(int64_t bytes);
int32_t MsToStreamFileBytes(int64_t ms);
int32_t DeviceBytesToMs(int64_t bytes);
int64_t AudioBytesPerSecond();
int64_t SmallerInt64(int64_t a, int64_t b);
// Between file-format and device-format stream offsets, by the bit-depth ratio.
int64_t FileBytesToDeviceBytes(int64_t bytes);
int64_t DeviceBytesToFileBytes(int64_t bytes);

}  // namespace vx
