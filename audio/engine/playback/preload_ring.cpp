/*
 * Plays tracks from memory rings that are filled ahead of the audio driver. The main thread reads
 * merged blocks of every playing track into the head slots, and the driver's thread mixes one slot
 * per call from the tail. The two meet only through atomics: the filled count hands slots over,
 * OkayToPlay grants permission, and g_consuming marks the driver as inside. Starting sizes and
 * fills the rings before the permission is given; ending withdraws it and waits before the rings
 * are emptied. A successful PossiblyGetMergedPreloadBuf must be followed by
 * ReleaseMergedPreloadBuf.
 */
#include "audio/engine/playback/preload_ring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "audio/engine/asio/asio_buffers.h"
#include "audio/engine/asio/asio_driver.h"
#include "audio/engine/audio_messages.h"
#include "audio/engine/audio_module.h"
#include "audio/engine/audio_time.h"
#include "audio/engine/devices/audio_thread.h"
#include "audio/engine/devices/wave_devices.h"
#include "audio/engine/playback/audio_playback.h"
#include "core/message_catalogue.h"
#include "core/shared_globals.h"

namespace vx {

TPreloadBufObj PreloadBuffers;
// File byte position of the next merged block, common to all tracks; it starts at MixPos and moves
// on by MergedBytes per fill.
int64_t PreloadFilePos = 0;
std::atomic<int32_t> PreloadReentryCount{0};

namespace {

constexpr int32_t kMaxSlots = 400;
constexpr int32_t kMergedReadFrames = 4096;

std::atomic<bool> g_consuming{false};  // the driver's thread is inside the mix
std::atomic<bool> g_refillEnded{false};  // every track has been read to its end
bool g_active = false;                   // main thread: a preload playback is set up
std::vector<uint8_t> g_readBuf;          // one merged block of one track

}  // namespace

// Slots are the driver's unit and merged blocks the reader's. With 512 frames at 44100 Hz, 500 ms,
// one pass and 4-byte samples, a buffer is 12 ms, which gives 41 slots. Eight slots make one
// 4096-frame read, so 41 is rounded to 40 and MergedBytes becomes 16384. An argument below 1
// returns the default sizing.
TPreloadSizing ComputePreloadSizing(int32_t bufferFrames, int32_t sampleRate, int32_t latencyMs, bool resampling,
                                    int32_t passes, int32_t sampleAlignBytes) {
  TPreloadSizing z;
  if (bufferFrames < 1 || sampleRate < 1 || passes < 1 || sampleAlignBytes < 1) return z;
  // Whole milliseconds per driver buffer, at least one.
  const int32_t blockMs = std::max<int32_t>(1, static_cast<int32_t>(std::lround(1000.0 * bufferFrames / sampleRate)));
  int32_t slots = (resampling ? 500 : latencyMs) / blockMs;
  slots = std::min(kMaxSlots, slots * passes);
  const int32_t passFrames = bufferFrames / passes;
  z.MergedBytes = sampleAlignBytes * bufferFrames / passes;
  z.BufferMultiple = passFrames < kMergedReadFrames ? std::max(1, kMergedReadFrames / passFrames) : 1;
  const int32_t m = z.BufferMultiple;
  if (m >= 2 && slots % m != 0) slots = m * static_cast<int32_t>(std::lround(static_cast<double>(slots) / m));
  // The ring holds whole merged blocks, at least two of them, within the cap.
  slots = std::min(slots, kMaxSlots / m * m);
  // Rounding can give 0, for example 3 slots with a multiple of 8, so this minimum comes last and
  // raises it to 16.
  slots = std::max(slots, 2 * m);
  z.MaxBuffers = slots;
  z.MergedBytes *= m;
  return z;
}

// Only tracks marked in audioTrack (1 to 96, index 0 unused) get a ring; the others stay empty,
// which the slot getters answer with nullptr. If memory runs out, the rings already made are
// dropped again.
bool TPreloadBufObj::ReAllocPreloadBuffers(const TPreloadSizing& sizing, const bool audioTrack[97]) {
  Free();
  Sizing = sizing;
  SlotSize = sizing.BufferMultiple > 0 ? sizing.MergedBytes / sizing.BufferMultiple : 0;
  const size_t ringBytes = static_cast<size_t>(SlotSize) * static_cast<size_t>(sizing.MaxBuffers);
  try {
    for (int t = 1; t <= 96; ++t)
      if (audioTrack[t]) Rings[t].assign(ringBytes, 0);
    TempWaveOutBuf.assign(ringBytes, 0);
    SlotTick.assign(static_cast<size_t>(std::max(1, sizing.MaxBuffers)), 0);
  } catch (const std::bad_alloc&) {
    Free();
    return false;
  }
  return true;
}

void TPreloadBufObj::Free() {
  for (auto& r : Rings) r = {};
  TempWaveOutBuf = {};
  SlotTick = {};
  PreloadWaveOutHead = PreloadWaveOutTail = PreloadWaveOutTailByteBased = 1;
  NumFilledPreloadBuffers.store(0);
  NumFilledPreloadBytes.store(0);
}

// Slot numbers start at 1, so slot 3 of 2048-byte slots begins at byte 4096.
uint8_t* TPreloadBufObj::GetTrackSavedWaveOutBuf(int32_t bufferIndex, int track) {
  if (track < 1 || track > 96 || Rings[track].empty() || bufferIndex < 1 || bufferIndex > Sizing.MaxBuffers)
    return nullptr;
  return Rings[track].data() + static_cast<size_t>(bufferIndex - 1) * static_cast<size_t>(SlotSize);
}

// Returns a direct pointer when the span is contiguous, else joins its two parts in
// TempWaveOutBuf. In a 1000-byte ring, 300 bytes from index 901 are 100 from the end plus 200 from
// the start. All tracks share that buffer, so a joined span lasts only until the next one.
uint8_t* TPreloadBufObj::GetTrackSavedWaveOutBufByteBased(int32_t byteIndex, int track, int32_t numBytes) {
  if (track < 1 || track > 96 || Rings[track].empty() || byteIndex < 1 || numBytes < 0) return nullptr;
  const size_t size = Rings[track].size();
  const size_t at = static_cast<size_t>(byteIndex - 1);
  if (at >= size || static_cast<size_t>(numBytes) > size) return nullptr;
  if (at + static_cast<size_t>(numBytes) <= size) return Rings[track].data() + at;
  const size_t first = size - at;
  std::memcpy(TempWaveOutBuf.data(), Rings[track].data() + at, first);
  std::memcpy(TempWaveOutBuf.data() + first, Rings[track].data(), static_cast<size_t>(numBytes) - first);
  return TempWaveOutBuf.data();
}

double TPreloadBufObj::FnNumFilledPreloadBuffers() const {
  if (PreloadByteBased) return Sizing.MergedBytes > 0 ? static_cast<double>(NumFilledPreloadBytes.load()) / Sizing.MergedBytes : 0;
  return NumFilledPreloadBuffers.load();
}

// A partly used merged block counts as a whole one: 40960 bytes in blocks of 16384 give 3.
int32_t TPreloadBufObj::FnNumFilledPreloadBuffersRoundedUp() const {
  if (!PreloadByteBased) return NumFilledPreloadBuffers.load();
  if (Sizing.MergedBytes <= 0) return 0;
  const int32_t b = NumFilledPreloadBytes.load();
  return b / Sizing.MergedBytes + (b % Sizing.MergedBytes != 0 ? 1 : 0);
}

// For an empty ring of 40 slots with a multiple of 8 and a long latency, a quarter is 10 slots,
// cut down to 8 to keep whole merged blocks. The result stays between 2 and one less than the
// ring.
int32_t TPreloadBufObj::RefillTarget(int32_t latencyMs, bool shiftDown) const {
  const int32_t max = Sizing.MaxBuffers;
  const int32_t m = std::max(1, Sizing.BufferMultiple);
  int32_t target = max;
  if (latencyMs > 250 && !shiftDown) {
    // A long preload grows gradually from a quarter of the ring.
    const double share = std::clamp(FnNumFilledPreloadBuffers() / std::max(1, max) + 0.05, 0.25, 1.0);
    target = static_cast<int32_t>(max * share / m) * m;
  }
  return std::min(std::max(target, 2), max - 1);
}

bool PreloadPlaybackActive() { return g_active; }

namespace {

// Reads one merged block of every playing track into the head slots and
// notes each slot's tick; false once every track has ended.
void FillTrackPreloadBuffers() {
  TPreloadBufObj& b = PreloadBuffers;
  const int32_t size = b.Sizing.MergedBytes;
  // The tempo segment for the stop tick is chased before the tick is converted to bytes; the comma
  // operator keeps that order.
  const int64_t thruBytes = StopAtThruMode ? (ChasePlaybackTempoSegment(StopAtThruTick),
                                              PlaybackSegmentTicksToFileBytes64(StopAtThruTick))
                                           : 0;
  for (int i = 0; i < PlayListCount; ++i) {
    const int t = PlayList[i];
    uint8_t* slot = b.GetTrackSavedWaveOutBuf(b.PreloadWaveOutHead, t);
    if (!slot) continue;
    // Clearing first means that a track already done writes silence over its old slots instead of
    // leaving audio from the previous lap.
    std::memset(g_readBuf.data(), 0, static_cast<size_t>(size));
    if (!TrackDone[t]) ReadTrackSpan(t, PreloadFilePos, 0, size, thruBytes, g_readBuf.data());
    // This copy spans BufferMultiple slots and cannot run past the ring, because the head steps by
    // that multiple and MaxBuffers is a multiple of it.
    std::memcpy(slot, g_readBuf.data(), static_cast<size_t>(size));
  }
  for (int32_t k = 0; k < b.Sizing.BufferMultiple; ++k) {
    const int64_t at = PreloadFilePos + static_cast<int64_t>(k) * b.SlotSize;
    b.SlotTick[static_cast<size_t>(b.PreloadWaveOutHead - 1 + k)] =
        static_cast<int32_t>(PlaybackFileBytesToTicks64(false, at));
  }
  PreloadFilePos += size;
}

}  // namespace

void PossiblyAddToPreloadBuf() {
  TPreloadBufObj& b = PreloadBuffers;
  if (!g_active || b.Sizing.MaxBuffers == 0) return;
  const int32_t m = b.Sizing.BufferMultiple;
  const int32_t target = b.RefillTarget(AsioOutputLatencyMs(), false);
  // The target is fixed before the loop. The second test demands room for a whole merged block:
  // with 40 slots and a multiple of 8, filling stops above 32.
  while (!g_refillEnded.load() && b.FnNumFilledPreloadBuffersRoundedUp() < target &&
         b.FnNumFilledPreloadBuffers() < b.Sizing.MaxBuffers - m + 1) {
    FillTrackPreloadBuffers();
    const int32_t next = b.PreloadWaveOutHead >= b.Sizing.MaxBuffers - m + 1 ? 1 : b.PreloadWaveOutHead + m;
    b.PreloadWaveOutHead = next;
    // Publishes the slots' contents to the driver's thread.
    b.NumFilledPreloadBuffers.fetch_add(m);
    if (b.PreloadByteBased) b.NumFilledPreloadBytes.fetch_add(b.Sizing.MergedBytes);
    if (TracksStillPlaying <= 0) g_refillEnded.store(true);
  }
  // Re-entries are counted on the driver's thread and reported here, where showing an error does
  // not hold up the mix.
  const int32_t re = PreloadReentryCount.exchange(0);
  if (re > 0) ShowAudioThreadError("Duplicate call to PossiblyGetPreloadBuff (" + std::to_string(re) + ")");
}

bool PreparePreloadRings(const TPreloadSizing& sizing) {
  EndPreloadPlayback();
  bool audio[97] = {};
  for (int i = 0; i < PlayListCount; ++i) audio[PlayList[i]] = true;
  try {
    g_readBuf.assign(static_cast<size_t>(std::max(0, sizing.MergedBytes)), 0);
  } catch (const std::bad_alloc&) {
    ShowAudioThreadError(PS(1003));
    return false;
  }
  if (!PreloadBuffers.ReAllocPreloadBuffers(sizing, audio)) {
    g_readBuf = {};
    ShowAudioThreadError(PS(1003));
    return false;
  }
  // The order matters: g_active must be set or the first fill returns at once, and OkayToPlay
  // comes last so that the driver finds filled rings. With no track playing, the refill counts as
  // ended from the start.
  PreloadFilePos = MixPos;
  g_refillEnded.store(TracksStillPlaying <= 0);
  g_active = true;
  PossiblyAddToPreloadBuf();
  PlayBytesRemaining.store(1);
  PreloadBuffers.OkayToPlay.store(true);
  return true;
}

bool StartPreloadPlayback() {
  EndPreloadPlayback();
  if (!AsioDriver) {
    ShowAudioThreadError(PS(1079));
    return false;
  }
  // The buffers must exist before sizing, which uses AsioBufferFrames.
  if (!AsioStarted.load() && !CreateAsioBuffers()) return false;
  const TPreloadSizing sizing = ComputePreloadSizing(AsioBufferFrames, GetAsioSampleRate(), AsioOutputLatencyMs(),
                                                     ResamplingNeeded(), AsioMixPasses(), BytesPerSample());
  if (!PreparePreloadRings(sizing)) return false;
  if (!AsioRunning.load() && !StartAsioDriver()) {
    EndPreloadPlayback();
    ShowAudioThreadError(PS(1079));
    return false;
  }
  return true;
}

// Must not be called by the driver's thread between a successful get and its release, since the
// wait would never end.
void EndPreloadPlayback() {
  PreloadBuffers.OkayToPlay.store(false);
  // The driver's thread checks the permission after marking itself inside.
  while (g_consuming.load()) std::this_thread::yield();
  if (!g_active) return;
  g_active = false;
  PreloadBuffers.Free();
  g_readBuf = {};
}

bool PossiblyGetMergedPreloadBuf() {
  TPreloadBufObj& b = PreloadBuffers;
  if (g_consuming.exchange(true)) {
    PreloadReentryCount.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  // Marking itself inside before reading the permission, while the ending side does the reverse,
  // ensures that at least one side sees the other. Both rely on sequentially consistent atomics;
  // weaker orders could let the rings be emptied during a mix.
  if (!b.OkayToPlay.load() || b.Sizing.MaxBuffers == 0) {
    g_consuming.store(false);
    return false;
  }
  if (b.NumFilledPreloadBuffers.load(std::memory_order_acquire) <= 0) {
    // Played out: the transport hears that the audio has ended.
    if (g_refillEnded.load()) PlayBytesRemaining.store(0, std::memory_order_relaxed);
    g_consuming.store(false);
    return false;
  }
  // The slot stays counted as filled until the mix returns, so a refill cannot overwrite it
  // meanwhile. g_consuming stays set on success.
  MixAudioBlock(0, b.SlotSize, true, true);
  b.PreloadWaveOutTail = b.PreloadWaveOutTail >= b.Sizing.MaxBuffers ? 1 : b.PreloadWaveOutTail + 1;
  b.NumFilledPreloadBuffers.fetch_sub(1, std::memory_order_release);
  return true;
}

void ReleaseMergedPreloadBuf() { g_consuming.store(false); }

}  // namespace vx
