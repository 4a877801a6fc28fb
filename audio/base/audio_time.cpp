/*
 * Converts positions between ticks, milliseconds, samples and byte offsets, with milliseconds as
 * the middle step. A tempo segment links ticks to milliseconds, and the song, stream or driver
 * format links milliseconds to the rest. Chases load a segment into the main or the playback
 * cache, and the Segment conversions then use whatever segment is there, so the right chase must
 * come first. Many paths round at the millisecond step, so two routes between the same units can
 * differ slightly.
 */
#include "audio/base/audio_time.h"

#include <cstring>

#include "core/time_rounding.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "platform/static_init.h"

namespace vx {

uint8_t IOBits = 16;
VX_CONSTINIT TAudioTime AudioClock;

namespace {

// Each chase here keeps its own search hint, so main-side and playback lookups do not disturb each
// other's.
TTempoChaseHint g_segmentHint;
TTempoChaseHint g_playbackHint;
TTempoChaseHint g_playbackMsHint;

// Copies TempoVars (for PPQ and ticks per frame) and puts the record's
// segment over it.
void FillCache(TTempoVarsRec& cache, const TempoRec& r) {
  // The copy must come first: it supplies PPQ for the rate below and would otherwise overwrite the
  // record's values. At 120 BPM and a PPQ of 480 the rate is 960 ticks per second.
  std::memcpy(&cache, Song.TempoVars, sizeof(TTempoVarsRec));
  cache.BPM = r.Tempo;
  cache.TicksPerSecond = static_cast<double>(static_cast<long double>(r.Tempo) / 60.0L * cache.PPQ);
  cache.SegmentTick = r.Time;
  cache.SegmentMs = r.Ms;
}

void ChaseByTick(int32_t tick, TTempoVarsRec& cache, TempoRec*& cursor, TTempoChaseHint& hint) {
  TempoRec* r = FindTempoAtTick(tick, hint);
  // When no record is found, the cache and cursor keep their previous segment.
  if (!r) return;
  FillCache(cache, *r);
  cursor = r == TempoTail ? nullptr : r;
}

// D x (1000 / ticks per second) + segment start, D counted from 0 when clamped.
long double MsIn(const TTempoVarsRec& s, int32_t tick, bool clamp, bool rounded) {
  // Subtracting in long double avoids 32-bit overflow. With 960 ticks per second and a segment
  // starting at tick 1920 and 2000 ms, tick 2400 gives 480 ticks, 500 ms, and so 2500 ms.
  long double d = static_cast<long double>(tick) - s.SegmentTick;
  if (clamp && d < 0) d = 0;
  // A segment without a positive rate gives a span of zero, so every tick maps to the segment's
  // start time.
  long double span = s.TicksPerSecond > 0 ? d * (1000.0L / s.TicksPerSecond) : 0.0L;
  // The span is rounded before the start is added, then the sum is rounded again. A span of 0.4 ms
  // after a start at 0.4 ms gives 0, where a single rounding would give 1.
  if (rounded) return RoundHalfEven(RoundHalfEven(span) + static_cast<long double>(s.SegmentMs));
  return span + s.SegmentMs;
}

// Division truncates toward zero, so with an alignment of 2, 1001 becomes 1000 and -3 becomes -2.
// An alignment of zero leaves the value unchanged, which also avoids dividing by zero.
int64_t Aligned(int64_t x, int64_t a) { return a > 0 ? (x / a) * a : x; }

// 44100 Hz at 16 bits gives 88.2 bytes per millisecond, so the fraction must be kept until the
// final rounding.
long double BytesPerMs() { return MonoFileBytesPerSecond / 1000.0L; }

// The engine branch overwrites the cache but leaves TempoSegmentCursor where it was. Both branches
// work on the shared main cache, so a caller relying on an earlier chase must chase again.
void PrepareCacheForMs(bool useEngineSegment, double ms) {
  if (useEngineSegment)
    std::memcpy(&TempoSegmentCache, Song.TempoVars, sizeof(TTempoVarsRec));
  else
    ChaseTempoSegmentByMs(ms);
}

void PreparePlaybackCacheForMs(bool useEngineSegment, double ms) {
  if (useEngineSegment)
    std::memcpy(&AudioClock.PlaybackTempoSegmentCache, Song.TempoVars, sizeof(TTempoVarsRec));
  else
    ChasePlaybackTempoSegmentByMs(ms);
}

// S.start tick + (Ms - Round(S.start ms)) x (S.ticks per second / 1000), the
// difference in 64 bits, rounded to nearest or truncated.
int32_t MsToTicksIn(const TTempoVarsRec& s, int32_t ms, bool truncate) {
  // The segment start is rounded to whole milliseconds first. With a start at tick 1920 and 2000
  // ms and 960 ticks per second, 2501 ms is 480.96 ticks on: rounding gives tick 2401, truncation
  // 2400.
  const int64_t d = static_cast<int64_t>(ms) - RoundHalfEven(s.SegmentMs);
  const long double t = d * (s.TicksPerSecond / 1000.0L);
  return PinToInt32(s.SegmentTick + (truncate ? TruncInt64(t) : RoundHalfEven(t)));
}

// Unlike MsToTicksIn, this keeps the fraction of the segment's start time and leaves the rounding
// to the caller.
double MsToTicksFloatIn(const TTempoVarsRec& s, double ms) {
  return static_cast<double>((static_cast<long double>(ms) - s.SegmentMs) * (s.TicksPerSecond / 1000.0L) +
                             s.SegmentTick);
}

int32_t ClampedAlignedFileBytes(long double x) {
  // The limit is applied before rounding, while the value is still a long double. Alignment then
  // lowers it further: with 2-byte samples the largest result is 2147483646.
  if (x > 2147483647.0L) x = 2147483647.0L;
  return PinToInt32(Aligned(RoundHalfEven(x), SampleAlignBytes));
}

long double SamplesPerMs() { return SongSampleRate / 1000.0L; }

double SongRateAsioSource() { return SongSampleRate; }
// The source is never null, so AsioSampleRate can call it without a check.
TAsioSampleRateSource g_asioRateSource = &SongRateAsioSource;

}  // namespace

void SetSongAudioFormat(int32_t sampleRate, uint8_t fileBits) {
  SongSampleRate = sampleRate;
  SongFileBits = fileBits;
  // Set before the two lines below, which build on it. 44100 Hz at 24 bits gives 3 bytes per
  // sample and 132300 bytes per second.
  SampleAlignBytes = static_cast<uint16_t>(fileBits / 8);
  MonoFileBytesPerSecond = SampleAlignBytes * sampleRate;
  AudioClock.StreamFileBlockAlign = static_cast<uint16_t>(SampleAlignBytes * AudioClock.AudioChannels);
}

void SetAudioStreamFormat(uint8_t ioBits, uint8_t channels) {
  IOBits = ioBits;
  AudioClock.AudioChannels = channels;
  // The channel count also sizes the file-format frame, so both alignments change here. A stereo
  // 24-bit device with 16-bit files gets a 4-byte file frame and a 6-byte device frame.
  AudioClock.StreamFileBlockAlign = static_cast<uint16_t>((SongFileBits / 8) * channels);
  AudioClock.StreamIOBlockAlign = static_cast<uint16_t>((ioBits / 8) * channels);
}

void SetAsioSampleRateSource(TAsioSampleRateSource source) {
  // Passing null goes back to the song's rate.
  g_asioRateSource = source ? source : &SongRateAsioSource;
}

double AsioSampleRate() { return g_asioRateSource(); }

void ChaseTempoSegment(int32_t tick) { ChaseByTick(tick, TempoSegmentCache, TempoSegmentCursor, g_segmentHint); }

void ChasePlaybackTempoSegment(int32_t tick) {
  ChaseByTick(tick, AudioClock.PlaybackTempoSegmentCache, AudioClock.PlaybackTempoSegmentCursor, g_playbackHint);
}

void ChasePlaybackTempoSegmentByMs(double ms) {
  if (TempoRec* r = FindTempoAtMs(ms, g_playbackMsHint)) {
    FillCache(AudioClock.PlaybackTempoSegmentCache, *r);
    // The cursor stays on the found record even when that is TempoTail, unlike in the tick chase.
    AudioClock.PlaybackTempoSegmentCursor = r;
  }
}

// Not clamped: a tick before the cached segment's start is counted back at that segment's tempo.
int64_t SegmentTicksToMs(int32_t tick) { return static_cast<int64_t>(MsIn(TempoSegmentCache, tick, false, true)); }

int64_t PlaybackSegmentTicksToMs(int32_t tick) {
  return static_cast<int64_t>(MsIn(AudioClock.PlaybackTempoSegmentCache, tick, false, true));
}

double SegmentTicksToMsFloat(int32_t tick) { return static_cast<double>(MsIn(TempoSegmentCache, tick, false, false)); }

double PlaybackSegmentTicksToMsFloat(int32_t tick) {
  return static_cast<double>(MsIn(AudioClock.PlaybackTempoSegmentCache, tick, false, false));
}

int64_t SegmentTicksToMsU(uint32_t tick) {
  const TTempoVarsRec& s = TempoSegmentCache;
  // Unsigned subtraction wraps without undefined behaviour, and the cast restores the sign: tick
  // 90 against a segment start of 100 gives -10.
  const int32_t d = static_cast<int32_t>(tick - static_cast<uint32_t>(s.SegmentTick));
  const long double span = s.TicksPerSecond > 0 ? d * (1000.0L / s.TicksPerSecond) : 0.0L;
  return RoundHalfEven(RoundHalfEven(span) + static_cast<long double>(s.SegmentMs));
}

int64_t TicksToMs(int32_t tick) {
  // This replaces the segment in the shared main cache, so it also affects later Segment
  // conversions.
  ChaseTempoSegment(tick);
  return SegmentTicksToMs(tick);
}

double TicksToMsFloat(int32_t tick) {
  ChaseTempoSegment(tick);
  return SegmentTicksToMsFloat(tick);
}

int64_t EngineTicksToMs(int32_t tick) { return static_cast<int64_t>(MsIn(*Song.TempoVars, tick, false, true)); }

int64_t EngineTicksToMsClamped(int32_t tick) { return static_cast<int64_t>(MsIn(*Song.TempoVars, tick, true, true)); }

// Clamps at the segment start although its name does not say so; EngineTicksToMs does not clamp.
double EngineTicksToMsFloat(int32_t tick) { return static_cast<double>(MsIn(*Song.TempoVars, tick, true, false)); }

int64_t TickSpanToMs(int32_t ticks) {
  const long double tps = Song.TempoVars->TicksPerSecond;
  // Only a length is converted, so no segment start is added and tempo changes inside the span are
  // not seen. At 960 ticks per second, 480 ticks give 500 ms.
  return tps > 0 ? RoundHalfEven(ticks * (1000.0L / tps)) : 0;
}

// Worked out from BPM and PPQ instead of the stored TicksPerSecond: 120 BPM at a PPQ of 480 gives
// 0.96.
long double TicksPerMs() { return Song.TempoVars->PPQ * (static_cast<long double>(Song.TempoVars->BPM) / 60.0L) / 1000.0L; }

int32_t MsToTicks(int32_t ms, bool useEngineSegment) {
  PrepareCacheForMs(useEngineSegment, ms);
  return MsToTicksIn(TempoSegmentCache, ms, false);
}

int32_t PlaybackMsToTicks(int32_t ms, bool useEngineSegment) {
  PreparePlaybackCacheForMs(useEngineSegment, ms);
  return MsToTicksIn(AudioClock.PlaybackTempoSegmentCache, ms, false);
}

int32_t MsToTicksTrunc(int32_t ms, bool useEngineSegment) {
  PrepareCacheForMs(useEngineSegment, ms);
  return MsToTicksIn(TempoSegmentCache, ms, true);
}

int32_t PlaybackMsToTicksTrunc(int32_t ms, bool useEngineSegment) {
  PreparePlaybackCacheForMs(useEngineSegment, ms);
  return MsToTicksIn(AudioClock.PlaybackTempoSegmentCache, ms, true);
}

double MsToTicksFloat(bool useEngineSegment, double ms) {
  PrepareCacheForMs(useEngineSegment, ms);
  return MsToTicksFloatIn(TempoSegmentCache, ms);
}

double PlaybackMsToTicksFloat(bool useEngineSegment, double ms) {
  PreparePlaybackCacheForMs(useEngineSegment, ms);
  return MsToTicksFloatIn(AudioClock.PlaybackTempoSegmentCache, ms);
}

int32_t TicksToFileBytesAligned(int32_t tick) {
  // Milliseconds are already whole here. At 88.2 bytes per millisecond, 505 ms gives 44541 bytes,
  // which alignment to 2-byte samples lowers to 44540.
  const int64_t bytes = RoundHalfEven(EngineTicksToMsClamped(tick) * BytesPerMs());
  return PinToInt32(Aligned(bytes, SampleAlignBytes));
}

int64_t SegmentTicksToFileBytes64(int32_t tick) { return TicksToFileBytes64In(TempoSegmentCache, tick); }

TTempoVarsRec TempoSegmentOfRecord(const TempoRec& r) {
  TTempoVarsRec s;
  FillCache(s, r);
  return s;
}

int64_t TicksToFileBytes64In(const TTempoVarsRec& segment, int32_t tick) {
  // Whole milliseconds make the offsets move in steps of about 88 bytes at 44100 Hz and 16 bits.
  const int64_t ms = static_cast<int64_t>(MsIn(segment, tick, false, true));
  return Aligned(RoundHalfEven(ms * BytesPerMs()), SampleAlignBytes);
}

int64_t PlaybackSegmentTicksToFileBytes64(int32_t tick) {
  return Aligned(RoundHalfEven(PlaybackSegmentTicksToMs(tick) * BytesPerMs()), SampleAlignBytes);
}

int32_t SegmentTicksToFileBytes(int32_t tick) {
  // Fractional milliseconds give a finer offset than the 64-bit form. One tick of 1.0417 ms from a
  // start at zero gives 92 bytes here and 88 there, at 88.2 bytes per millisecond.
  return ClampedAlignedFileBytes(SegmentTicksToMsFloat(tick) * BytesPerMs());
}

int32_t PlaybackSegmentTicksToFileBytes(int32_t tick) {
  return ClampedAlignedFileBytes(PlaybackSegmentTicksToMsFloat(tick) * BytesPerMs());
}

int32_t TicksToFileBytes(int32_t tick) { return ClampedAlignedFileBytes(TicksToMsFloat(tick) * BytesPerMs()); }

int32_t FileBytesToTicks(int32_t bytes) { return FileBytesToTicksEx(bytes, false); }

int32_t FileBytesToTicksEx(int32_t bytes, bool useEngineSegment) {
  const long double perMs = BytesPerMs();
  // Without a byte rate the time counts as 0 ms and still goes through the tempo segment, while
  // the 64-bit forms return tick 0 directly.
  const int64_t ms = perMs > 0 ? RoundHalfEven(bytes / perMs) : 0;
  return MsToTicks(PinToInt32(ms), useEngineSegment);
}

int64_t FileBytesToTicks64(bool useEngineSegment, int64_t bytes) {
  const long double perMs = BytesPerMs();
  if (perMs <= 0) return 0;
  // The fraction of a millisecond is kept, so rounding happens once, on the final tick.
  return RoundHalfEven(MsToTicksFloat(useEngineSegment, static_cast<double>(bytes / perMs)));
}

int64_t PlaybackFileBytesToTicks64(bool useEngineSegment, int64_t bytes) {
  const long double perMs = BytesPerMs();
  if (perMs <= 0) return 0;
  return RoundHalfEven(PlaybackMsToTicksFloat(useEngineSegment, static_cast<double>(bytes / perMs)));
}

int64_t FileBytesToMs(int64_t bytes) {
  if (MonoFileBytesPerSecond <= 0) return 0;
  return RoundHalfEven(static_cast<long double>(bytes) / MonoFileBytesPerSecond * 1000.0L);
}

int32_t MsToFileBytes(int64_t ms) {
  return PinToInt32(Aligned(RoundHalfEven(ms / 1000.0L * MonoFileBytesPerSecond), SampleAlignBytes));
}

int64_t EngineTicksToSamples(int32_t tick) { return RoundHalfEven(EngineTicksToMsClamped(tick) * SamplesPerMs()); }

// Keeps the fraction of a millisecond: at 44100 Hz, 1.0417 ms gives 46 samples, where
// EngineTicksToSamples rounds to 1 ms first and gives 44.
int64_t EngineTicksToSamplesPrecise(int32_t tick) {
  return RoundHalfEven(static_cast<long double>(EngineTicksToMsFloat(tick)) * SamplesPerMs());
}

int64_t EngineTicksToAsioFrames(int32_t tick) {
  return RoundHalfEven(EngineTicksToMsClamped(tick) * (static_cast<long double>(AsioSampleRate()) / 1000.0L));
}

int32_t EngineTicksToStreamBytes(int32_t tick) {
  // The mono size is rounded before it is multiplied by the channels. For 505 ms of 16-bit stereo
  // at 44100 Hz, 44541 becomes 89082, then 89080 on a 4-byte frame.
  const int64_t mono = RoundHalfEven(EngineTicksToMsClamped(tick) * BytesPerMs());
  return PinToInt32(Aligned(mono * AudioClock.AudioChannels, AudioClock.StreamFileBlockAlign));
}

double FileBytesToMsFloat(int64_t bytes) {
  if (MonoFileBytesPerSecond <= 0) return 0.0;
  return static_cast<double>(static_cast<long double>(bytes) / MonoFileBytesPerSecond * 1000.0L);
}

int64_t SamplesToMs(int64_t samples) {
  if (SongSampleRate <= 0) return 0;
  return RoundHalfEven(samples / (SongSampleRate / 1000.0L));
}

int64_t SongSamplesToMs(int64_t samples) {
  if (SongSampleRate <= 0) return 0;
  return RoundHalfEven(static_cast<long double>(samples) / SongSampleRate * 1000.0L);
}

int64_t AsioFramesToMs(int64_t frames) {
  const long double rate = AsioSampleRate();
  // Written as a negation so that a NaN from the installed rate source is refused as well as zero
  // or less.
  if (!(rate > 0)) return 0;
  return RoundHalfEven(frames / rate * 1000.0L);
}

int32_t SamplesToTicks(int64_t samples, bool useEngineSegment) {
  // The position passes through whole milliseconds, so samples within the same rounded millisecond
  // give the same tick.
  return MsToTicks(PinToInt32(SamplesToMs(samples)), useEngineSegment);
}

int32_t PlaybackSamplesToTicks(int64_t samples, bool useEngineSegment) {
  return PlaybackMsToTicks(PinToInt32(SamplesToMs(samples)), useEngineSegment);
}

namespace {
int64_t SamplesToMsTrunc(int64_t samples) {
  if (SongSampleRate <= 0) return 0;
  // At 44100 Hz, 88 samples are 1.995 ms and give 1, where SamplesToMs gives 2. The callers then
  // truncate the tick offset too.
  return TruncInt64(samples / SamplesPerMs());
}
}  // namespace

int32_t SamplesToTicksTrunc(int64_t samples, bool useEngineSegment) {
  return MsToTicksTrunc(PinToInt32(SamplesToMsTrunc(samples)), useEngineSegment);
}

int32_t PlaybackSamplesToTicksTrunc(int64_t samples, bool useEngineSegment) {
  return PlaybackMsToTicksTrunc(PinToInt32(SamplesToMsTrunc(samples)), useEngineSegment);
}

namespace {
// n = Trunc(bytes / channels / (bits / 8)) frames; their ms aligned to the frame's bytes.
int32_t StreamBytesToMs(int64_t bytes, uint8_t bits, uint16_t blockAlign) {
  // Zero channels or a zero rate would divide by zero below; depths under one byte are refused
  // too.
  if (AudioClock.AudioChannels == 0 || bits < 8 || SongSampleRate <= 0) return 0;
  const int64_t n = TruncInt64(static_cast<long double>(bytes) / AudioClock.AudioChannels / (bits / 8.0L));
  return PinToInt32(Aligned(RoundHalfEven(static_cast<long double>(n) / SongSampleRate * 1000.0L), blockAlign));
}
}  // namespace

int32_t StreamFileBytesToMs(int64_t bytes) { return StreamBytesToMs(bytes, SongFileBits, AudioClock.StreamFileBlockAlign); }

int32_t MsToStreamFileBytes(int64_t ms) {
  // Rounds to whole frames before sizing them, so 1 ms at 44100 Hz is 44 frames, or 176 bytes in
  // 16-bit stereo.
  const int64_t samples = RoundHalfEven(ms / 1000.0L * SongSampleRate);
  const int64_t bytes = RoundHalfEven(samples * static_cast<long double>(AudioClock.AudioChannels) * (SongFileBits / 8.0L));
  return PinToInt32(Aligned(bytes, AudioClock.StreamFileBlockAlign));
}

int32_t DeviceBytesToMs(int64_t bytes) { return StreamBytesToMs(bytes, IOBits, AudioClock.StreamIOBlockAlign); }

int64_t AudioBytesPerSecond() {
  // Uses the device's bit depth, not the file's: 16-bit stereo at 44100 Hz gives 176400.
  return RoundHalfEven(IOBits / 8.0L * (static_cast<long double>(AudioClock.AudioChannels) * SongSampleRate));
}

int64_t SmallerInt64(int64_t a, int64_t b) { return a < b ? a : b; }

int64_t FileBytesToDeviceBytes(int64_t bytes) {
  if (SongFileBits == 0) return bytes;
  // Scaling quotient and remainder apart keeps the products small for large offsets. From 16 to 24
  // bits, 100 bytes split into 6 and 4, giving 144 + 6 = 150.
  return bytes / SongFileBits * IOBits + (bytes % SongFileBits) * IOBits / SongFileBits;
}

int64_t DeviceBytesToFileBytes(int64_t bytes) {
  if (IOBits == 0) return bytes;
  // The remainder's share is truncated: from 24 to 16 bits, 150 and 151 both give 100, so a
  // position inside a sample is not kept.
  return bytes / IOBits * SongFileBits + (bytes % IOBits) * SongFileBits / IOBits;
}

}  // namespace vx
