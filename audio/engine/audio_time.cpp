/*
 * Converts between ticks, milliseconds, samples and mono byte offsets using one tempo segment at a
 * time. A chase copies the segment for a tick or time into a cache, and the Segment functions then
 * calculate from that cache without checking that it fits the tick. The main side and playback
 * have separate caches and search hints, while the Engine functions read TempoVars directly.
 * Conversions from milliseconds refill the main cache themselves, so they replace whatever an
 * earlier chase left there.
 */
#include "audio/engine/audio_time.h"

#include <cstring>

#include "core/shared_globals.h"
#include "core/tempo_map.h"
#include "core/time_rounding.h"

namespace vx {

using time_rounding::PinToInt32;
using time_rounding::RoundEven;
using time_rounding::TruncZero;

int32_t SongSampleRate = 0;
uint8_t SongFileBits = 0;
int32_t MonoFileBytesPerSecond = 0;
uint16_t SampleAlignBytes = 0;

TTempoVarsRec PlaybackTempoSegmentCache = {};
TempoRec* PlaybackTempoSegmentCursor = nullptr;

namespace {

TTempoChaseHint g_segmentHint;
TTempoChaseHint g_playbackHint;
TTempoChaseHint g_playbackMsHint;

// Copies TempoVars (for PPQ and ticks per frame) and puts the record's
// segment over it.
void FillCache(TTempoVarsRec& cache, const TempoRec& r) {
  std::memcpy(&cache, TempoVars, sizeof(TTempoVarsRec));
  cache.BPM = r.Tempo;
  // At 120 BPM and a PPQ of 480 this gives 120 / 60 x 480 = 960 ticks per second.
  cache.TicksPerSecond = static_cast<double>(static_cast<long double>(r.Tempo) / 60.0L * cache.PPQ);
  cache.SegmentTick = r.Time;
  cache.SegmentMs = r.Ms;
}

void ChaseByTick(int32_t tick, TTempoVarsRec& cache, TempoRec*& cursor, TTempoChaseHint& hint) {
  TempoRec* r = FindTempoAtTick(tick, hint);
  // With no record found, cache and cursor keep their earlier values.
  if (!r) return;
  FillCache(cache, *r);
  cursor = r == TempoTail ? nullptr : r;
}

// D x (1000 / ticks per second) + segment start, D counted from 0 when clamped.
long double MsIn(const TTempoVarsRec& s, int32_t tick, bool clamp, bool rounded) {
  long double d = static_cast<long double>(tick) - s.SegmentTick;
  if (clamp && d < 0) d = 0;
  long double span = s.TicksPerSecond > 0 ? d * (1000.0L / s.TicksPerSecond) : 0.0L;
  // The span is rounded before the segment start is added, and the sum again: a span of 10.4 from
  // a start of 0.4 gives 10, where rounding once would give 11.
  if (rounded) return RoundEven(RoundEven(span) + static_cast<long double>(s.SegmentMs));
  return span + s.SegmentMs;
}

// Cuts toward zero to a whole sample: 441 bytes at 2 per sample become 440. An alignment of 0
// leaves the value as it is.
int64_t Aligned(int64_t x, int64_t a) { return a > 0 ? (x / a) * a : x; }

long double BytesPerMs() { return MonoFileBytesPerSecond / 1000.0L; }

void PrepareCacheForMs(bool useEngineSegment, double ms) {
  if (useEngineSegment)
    std::memcpy(&TempoSegmentCache, TempoVars, sizeof(TTempoVarsRec));
  else
    ChaseTempoSegmentByMs(ms);
}

}  // namespace

// 16 bits at 44,100 Hz give 2 bytes per sample and 88,200 bytes per second.
void SetSongAudioFormat(int32_t sampleRate, uint8_t fileBits) {
  SongSampleRate = sampleRate;
  SongFileBits = fileBits;
  SampleAlignBytes = static_cast<uint16_t>(fileBits / 8);
  MonoFileBytesPerSecond = SampleAlignBytes * sampleRate;
}

void ChaseTempoSegment(int32_t tick) { ChaseByTick(tick, TempoSegmentCache, TempoSegmentCursor, g_segmentHint); }

void ChasePlaybackTempoSegment(int32_t tick) {
  ChaseByTick(tick, PlaybackTempoSegmentCache, PlaybackTempoSegmentCursor, g_playbackHint);
}

void ChasePlaybackTempoSegmentByMs(double ms) {
  if (TempoRec* r = FindTempoAtMs(ms, g_playbackMsHint)) {
    FillCache(PlaybackTempoSegmentCache, *r);
    // Unlike the chase by tick, this keeps the cursor on the record even when it is the last one.
    PlaybackTempoSegmentCursor = r;
  }
}

int64_t SegmentTicksToMs(int32_t tick) { return static_cast<int64_t>(MsIn(TempoSegmentCache, tick, false, true)); }

int64_t PlaybackSegmentTicksToMs(int32_t tick) {
  return static_cast<int64_t>(MsIn(PlaybackTempoSegmentCache, tick, false, true));
}

double SegmentTicksToMsFloat(int32_t tick) { return static_cast<double>(MsIn(TempoSegmentCache, tick, false, false)); }

double PlaybackSegmentTicksToMsFloat(int32_t tick) {
  return static_cast<double>(MsIn(PlaybackTempoSegmentCache, tick, false, false));
}

int64_t TicksToMs(int32_t tick) {
  ChaseTempoSegment(tick);
  return SegmentTicksToMs(tick);
}

int64_t EngineTicksToMs(int32_t tick) { return static_cast<int64_t>(MsIn(*TempoVars, tick, false, true)); }

int64_t EngineTicksToMsClamped(int32_t tick) { return static_cast<int64_t>(MsIn(*TempoVars, tick, true, true)); }

double EngineTicksToMsFloat(int32_t tick) { return static_cast<double>(MsIn(*TempoVars, tick, true, false)); }

int32_t MsToTicks(int32_t ms, bool useEngineSegment) {
  PrepareCacheForMs(useEngineSegment, ms);
  const TTempoVarsRec& s = TempoSegmentCache;
  // The segment start is rounded to whole milliseconds first. With a start of 1,000.4 and 960
  // ticks per second, 1,500 ms lies 500 ms in, so 480 ticks are added.
  const int64_t d = static_cast<int64_t>(ms) - RoundEven(s.SegmentMs);
  return PinToInt32(s.SegmentTick + RoundEven(d * (s.TicksPerSecond / 1000.0L)));
}

double MsToTicksFloat(bool useEngineSegment, double ms) {
  PrepareCacheForMs(useEngineSegment, ms);
  const TTempoVarsRec& s = TempoSegmentCache;
  return static_cast<double>((static_cast<long double>(ms) - s.SegmentMs) * (s.TicksPerSecond / 1000.0L) +
                             s.SegmentTick);
}

int32_t TicksToFileBytesAligned(int32_t tick) {
  // Works from whole milliseconds: 5 ms at 88.2 bytes per ms is 441 bytes, then 440 once aligned
  // to 2.
  const int64_t bytes = RoundEven(EngineTicksToMsClamped(tick) * BytesPerMs());
  return PinToInt32(Aligned(bytes, SampleAlignBytes));
}

int32_t SegmentTicksToFileBytes(int32_t tick) {
  long double x = SegmentTicksToMsFloat(tick) * BytesPerMs();
  // Capped before rounding so that a far tick stays within 32 bits; alignment can only lower it
  // further.
  if (x > 2147483647.0L) x = 2147483647.0L;
  return PinToInt32(Aligned(RoundEven(x), SampleAlignBytes));
}

int32_t FileBytesToTicks(int32_t bytes) {
  const long double perMs = BytesPerMs();
  // Without an audio format the rate is 0, and every offset counts as 0 ms.
  const int64_t ms = perMs > 0 ? RoundEven(bytes / perMs) : 0;
  return MsToTicks(PinToInt32(ms), false);
}

double FileBytesToMsFloat(int64_t bytes) {
  if (MonoFileBytesPerSecond <= 0) return 0.0;
  return static_cast<double>(static_cast<long double>(bytes) / MonoFileBytesPerSecond * 1000.0L);
}

int64_t SamplesToMs(int64_t samples) {
  if (SongSampleRate <= 0) return 0;
  return RoundEven(samples / (SongSampleRate / 1000.0L));
}

int64_t SongSamplesToMs(int64_t samples) {
  if (SongSampleRate <= 0) return 0;
  return RoundEven(static_cast<long double>(samples) / SongSampleRate * 1000.0L);
}

int32_t SamplesToTicks(int64_t samples, bool useEngineSegment) {
  return MsToTicks(PinToInt32(SamplesToMs(samples)), useEngineSegment);
}

}  // namespace vx
