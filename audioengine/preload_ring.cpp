#include "audioengine/preload_ring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <memory>
#include <thread>

#include "audio/base/audio_messages.h"
#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_playback.h"
#include "audioengine/audio_thread.h"
#include "audioengine/soft_synth_schedule.h"
#include "audioengine/track_gains.h"
#include "audioengine/wave_devices.h"
#include "audio/dsp/resampler_new.h"
#include "audio/dsp/resampler_old.h"
#include "core/input_state.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/ui_services.h"
#include "settings/main_options.h"
#include "settings/transport_state.h"
#include "song/song_audio_format.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TPreloadVars PreloadVars;
namespace {

constexpr int32_t kMaxSlots = 400;
constexpr int32_t kMergedReadFrames = 4096;
// The newer resampler's pass asks for at most this many passes of input (a
// song rate up to four times the driver's); a time-stretcher first asks for
// its whole start-up latency at once.
constexpr int32_t kMaxInPassFactor = 4;
constexpr int32_t kStretchStartFrames = 16384;

std::atomic<bool> g_consuming{false};  // the driver's thread is inside the mix
std::atomic<bool> g_refillEnded{false};  // every track has been read to its end
bool g_active = false;                   // main thread: a preload playback is set up
// One resampler per output port from the song's rate to the driver's, when
// they differ, with its in-place buffer; the input frames a pass asked for
// and could not have yet.
// A song played at its own speed and pitch goes through the older
// resampler, which takes a fixed input block per pass; speed or pitch
// through the newer one, which asks for what it needs.
std::unique_ptr<TReSamplerNew> g_resamplers[17];
std::unique_ptr<TResamplerOld> g_oldResamplers[17];
int32_t g_oldInFrames = 0;  // input frames one pass of the older resamplers takes
std::vector<float> g_resampled[17];
int32_t g_carriedInFrames = 0;
int32_t g_resampledPorts = 0;
int32_t g_maxInFrames = 0;  // the most input frames one pass may ask for
int32_t g_tailPasses = 0;  // passes of silence pushed through the resamplers after the end

}  // namespace

TPreloadSizing ComputePreloadSizing(int32_t bufferFrames, int32_t sampleRate, int32_t latencyMs, bool resampling,
                                    int32_t passes, int32_t sampleAlignBytes, bool newerResampler, double speedRatio) {
  TPreloadSizing z;
  if (bufferFrames < 1 || sampleRate < 1 || passes < 1 || sampleAlignBytes < 1) return z;
  // Whole milliseconds per driver buffer, at least one.
  const int32_t blockMs = std::max<int32_t>(1, static_cast<int32_t>(std::nearbyint(1000.0 * bufferFrames / sampleRate)));
  const int32_t passFrames = bufferFrames / passes;
  z.MergedBytes = sampleAlignBytes * bufferFrames / passes;
  if (newerResampler) {
    // The newer resampler takes varying amounts of input per pass: the ring
    // is read from disk one pass at a time, and holds the preload length
    // scaled by the speed, twice over.
    int32_t slots = latencyMs / blockMs;
    if (resampling) slots = static_cast<int32_t>(std::nearbyint(slots * (speedRatio > 0 ? speedRatio : 1.0))) * 2;
    // At least what one pass may ask for at once (the time-stretcher's
    // start-up), or the pass would wait for input the ring cannot hold.
    const int32_t pf = std::max(1, passFrames);
    const int32_t need = (kMaxInPassFactor * pf + 64 + (resampling ? kStretchStartFrames : 0) + pf - 1) / pf + 2;
    z.MaxBuffers = std::max(slots, need);
    z.BufferMultiple = 1;
    return z;
  }
  int32_t slots = (resampling ? 500 : latencyMs) / blockMs;
  slots = std::min(kMaxSlots, slots * passes);
  z.BufferMultiple = passFrames < kMergedReadFrames ? std::max(1, kMergedReadFrames / passFrames) : 1;
  const int32_t m = z.BufferMultiple;
  if (m >= 2 && slots % m != 0) slots = m * static_cast<int32_t>(std::nearbyint(static_cast<double>(slots) / m));
  // The ring holds whole merged blocks, at least two of them, within the cap.
  slots = std::min(slots, kMaxSlots / m * m);
  slots = std::max(slots, 2 * m);
  z.MaxBuffers = slots;
  z.MergedBytes *= m;
  return z;
}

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

uint8_t* TPreloadBufObj::GetTrackSavedWaveOutBuf(int32_t bufferIndex, int track) {
  if (track < 1 || track > 96 || Rings[track].empty() || bufferIndex < 1 || bufferIndex > Sizing.MaxBuffers)
    return nullptr;
  return Rings[track].data() + static_cast<size_t>(bufferIndex - 1) * static_cast<size_t>(SlotSize);
}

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

uint8_t* TPreloadBufObj::NextTrackBlock(int track, int32_t count) {
  return PreloadByteBased ? GetTrackSavedWaveOutBufByteBased(PreloadWaveOutTailByteBased, track, count)
                          : GetTrackSavedWaveOutBuf(PreloadWaveOutTail, track);
}

int32_t TPreloadBufObj::NextBlockTick() const {
  if (SlotTick.empty() || SlotSize <= 0) return 0;
  const size_t slot = PreloadByteBased ? static_cast<size_t>((PreloadWaveOutTailByteBased - 1) / SlotSize)
                                       : static_cast<size_t>(PreloadWaveOutTail - 1);
  return SlotTick[std::min(slot, SlotTick.size() - 1)];
}

// Consumed by bytes, the filled part counts in slots too, so that it compares
// with the ring's size and the refill's target.
double TPreloadBufObj::FnNumFilledPreloadBuffers() const {
  if (PreloadByteBased) return SlotSize > 0 ? static_cast<double>(NumFilledPreloadBytes.load()) / SlotSize : 0;
  return NumFilledPreloadBuffers.load();
}

int32_t TPreloadBufObj::FnNumFilledPreloadBuffersRoundedUp() const {
  if (!PreloadByteBased) return NumFilledPreloadBuffers.load();
  if (SlotSize <= 0) return 0;
  const int32_t b = NumFilledPreloadBytes.load();
  return b / SlotSize + (b % SlotSize != 0 ? 1 : 0);
}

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

// Reads count bytes from offset of every playing track's block at base into
// its head slot, and hands the soft synths their MIDI of that span: the
// driver's callback only renders them, on their own frame clock, so the
// events go out as far ahead as the ring reaches (beforeJump: the span ends
// at a repeat or loop jump).
void ReadTracksIntoHeadSlots(int64_t base, int32_t offset, int32_t count, int64_t thruBytes, bool beforeJump) {
  TPreloadBufObj& b = PreloadVars.PreloadBuffers;
  if (SoftSynthsPlaying() && count > 0)
    ScheduleSynthMidiForSpan((base + offset) / BytesPerSample(), (base + offset + count) / BytesPerSample() - 1,
                             SynthJumpOffsetSamples(), beforeJump);
  for (int i = 0; i < AudioPlay.PlayListCount; ++i) {
    const int t = PlayList[i];
    uint8_t* slot = b.GetTrackSavedWaveOutBuf(b.PreloadWaveOutHead, t);
    if (!slot) continue;
    std::memset(slot + offset, 0, static_cast<size_t>(count));
    if (!AudioPlay.TrackDone[t]) ReadTrackSpan(t, base, offset, count, thruBytes, slot);
  }
}

// Reads one merged block of every playing track into the head slots and
// notes each slot's tick. A repeat or loop end inside the block is unrolled
// here: the rest of the block comes from the section's start, so the driver
// sees one stream.
void FillTrackPreloadBuffers() {
  TPreloadBufObj& b = PreloadVars.PreloadBuffers;
  const int32_t size = b.Sizing.MergedBytes;
  const int64_t thruBytes = AudioPlay.StopAtThruMode ? (ChasePlaybackTempoSegment(AudioPlay.StopAtThruTick),
                                              PlaybackSegmentTicksToFileBytes64(AudioPlay.StopAtThruTick))
                                           : 0;
  const int64_t first = PreloadVars.PreloadFilePos;
  // The conductor window's jump comes before the song's repeats, as in the
  // block mix of the wave devices.
  int32_t conductorTarget = -1;
  const int32_t conductorSplit = ConductorSplitOffsetAt(first, size, conductorTarget);
  const int32_t split = conductorSplit >= 0 ? conductorSplit : RepeatSplitOffsetAt(first, size);
  int64_t rest = first;  // the block's base after the split
  if (split < 0) {
    ReadTracksIntoHeadSlots(first, 0, size, thruBytes, false);
  } else {
    if (split > 0) ReadTracksIntoHeadSlots(first, 0, split, thruBytes, true);
    const int32_t startTick = conductorSplit >= 0 ? JumpMixToTick(conductorTarget) : JumpToRepeatStart();
    NoteSynthJump(first + split, RepeatStartFileBytes(startTick));
    rest = RepeatStartFileBytes(startTick) - split;
    ReadTracksIntoHeadSlots(rest, split, size - split, thruBytes, false);
  }
  for (int32_t k = 0; k < b.Sizing.BufferMultiple; ++k) {
    const int32_t from = k * b.SlotSize;
    const int64_t at = (split >= 0 && from >= split ? rest : first) + from;
    b.SlotTick[static_cast<size_t>(b.PreloadWaveOutHead - 1 + k)] =
        static_cast<int32_t>(PlaybackFileBytesToTicks64(false, at));
  }
  PreloadVars.PreloadFilePos = rest + size;
}

// Every track has been read to its end and no repeat or loop brings it back;
// soft synths play on until the heard position reaches the song end with no
// note-off left, as on the wave devices.
bool RefillHasEnded() {
  return AudioPlay.TracksStillPlaying <= 0 && !RepeatStillToCome() &&
         (!SoftSynthsPlaying() || (Song.TimeVars && SoftSynthSongDone(Song.TimeVars->CurrentTick.load())));
}

}  // namespace

void PossiblyAddToPreloadBuf() {
  TPreloadBufObj& b = PreloadVars.PreloadBuffers;
  if (!g_active || b.Sizing.MaxBuffers == 0) return;
  const int32_t m = b.Sizing.BufferMultiple;
  // Shift held fills the whole ring at once (the refill runs on the main
  // thread, where the key state may be read).
  const bool shift = UiServices.KeyIsDown && UiServices.KeyIsDown(VK_SHIFT);
  const int32_t target = b.RefillTarget(AsioOutputLatencyMs(), shift);
  while (!g_refillEnded.load() && b.FnNumFilledPreloadBuffersRoundedUp() < target &&
         b.FnNumFilledPreloadBuffers() <= b.Sizing.MaxBuffers - m) {  // room for a whole merged read
    FillTrackPreloadBuffers();
    const int32_t next = b.PreloadWaveOutHead >= b.Sizing.MaxBuffers - m + 1 ? 1 : b.PreloadWaveOutHead + m;
    b.PreloadWaveOutHead = next;
    // Publishes the slots' contents to the driver's thread.
    b.NumFilledPreloadBuffers.fetch_add(m);
    if (b.PreloadByteBased) b.NumFilledPreloadBytes.fetch_add(b.Sizing.MergedBytes);
    if (RefillHasEnded()) g_refillEnded.store(true);
  }
  const int32_t re = PreloadVars.PreloadReentryCount.exchange(0);
  if (re > 0) ShowAudioThreadError("Duplicate call to PossiblyGetPreloadBuff (" + std::to_string(re) + ")");
}

bool PreparePreloadRings(const TPreloadSizing& sizing, int32_t driverRate, bool waitForClock) {
  EndPreloadPlayback();
  bool audio[97] = {};
  for (int i = 0; i < AudioPlay.PlayListCount; ++i) audio[PlayList[i]] = true;
  PreloadVars.PreloadAllocationFailed = false;
  if (!PreloadVars.PreloadBuffers.ReAllocPreloadBuffers(sizing, audio)) {
    PreloadVars.PreloadAllocationFailed = true;
    ShowFlashMessage(7000, PS(2750));
    return false;
  }
  // A song at another rate than the driver's, or played at another speed or
  // pitch, goes through one resampler per port, which takes varying amounts:
  // the ring is then consumed by bytes.
  const int32_t passFrames = PreloadVars.PreloadBuffers.SlotSize / BytesPerSample();
  const int32_t outRate = driverRate > 0 ? driverRate : SongSampleRate;
  const bool convert = outRate != SongSampleRate || ResamplingNeeded();
  const double durationRatio = AudioMod.SpeedRatio > 0 ? 1.0 / AudioMod.SpeedRatio : 1.0;
  PreloadVars.PreloadBuffers.PreloadByteBased = convert;
  g_carriedInFrames = 0;
  g_resampledPorts = 0;
  const bool newer = ResamplingNeeded();
  g_oldInFrames = 0;
  if (convert) {
    try {
      for (int p = 1; p <= OutputPortCount() && !newer; ++p) {
        auto r = std::make_unique<TResamplerOld>(SongSampleRate, outRate, DriverResamplerQuality(false), durationRatio,
                                                 MainOptions.GetByte(MainOpt::TimeStretchQuality),
                                                 AudioPlay.PlayRun.PitchShiftCents);
        const int32_t inBytes = r->MinInBufSize(passFrames * 8);
        if (inBytes <= 0 || !r->SetInOutBufSizes(inBytes, passFrames * 8) || !r->ReserveStereoWorkBuffers(inBytes))
          throw std::bad_alloc();
        g_oldInFrames = inBytes / 8;
        g_maxInFrames = g_oldInFrames;
        g_oldResamplers[p] = std::move(r);
        g_resampled[p].assign(static_cast<size_t>(2 * (std::max(g_oldInFrames, passFrames) + 64)), 0.0f);
        g_resampledPorts = p;
      }
      for (int p = 1; p <= OutputPortCount() && newer; ++p) {
        auto r = std::make_unique<TReSamplerNew>(SongSampleRate, outRate, DriverResamplerQuality(ResamplingNeeded()), durationRatio,
                                                 proc_mode_kProDefaultMode, AudioPlay.PlayRun.PitchShiftCents, passFrames, true);
        g_maxInFrames = kMaxInPassFactor * passFrames + 64 + (ResamplingNeeded() ? kStretchStartFrames : 0);
        if (!r->SetOutBufSizeSamps(passFrames) || !r->ReserveWorkBuffers(g_maxInFrames)) throw std::bad_alloc();
        g_resamplers[p] = std::move(r);
        g_resampled[p].assign(static_cast<size_t>(2 * (g_maxInFrames + 4096)), 0.0f);
        g_resampledPorts = p;
      }
    } catch (const std::bad_alloc&) {
      g_active = true;  // so that the end frees what was made
      EndPreloadPlayback();
      ShowAudioThreadError(PS(1003));
      return false;
    }
  }
  g_tailPasses = convert && passFrames > 0 ? g_maxInFrames / passFrames + 2 : 0;
  PreloadVars.PreloadFilePos = AudioPlay.MixPos;
  g_refillEnded.store(RefillHasEnded());
  g_active = true;
  PossiblyAddToPreloadBuf();
  WaveDev.PlayBytesRemaining.store(1);
  PreloadVars.PreloadBuffers.OkayToPlay.store(!waitForClock);
  return true;
}

bool StartPreloadPlayback(bool waitForClock) {
  EndPreloadPlayback();
  ForgetAsioSongAnchor();
  // Without a driver the start says so (and nothing more is prepared).
  if (!AsioDrv.AsioDriver) return StartAsioDriver();
  if (!AsioBufs.AsioStarted.load() && !CreateAsioBuffers()) return false;
  const TPreloadSizing sizing = ComputePreloadSizing(AsioBufs.AsioBufferFrames, SongSampleRate, AsioOutputLatencyMs(),
                                                     ResamplingNeeded(), AsioMixPasses(), BytesPerSample(),
                                                     ResamplingNeeded(), AudioMod.SpeedRatio);
  if (!PreparePreloadRings(sizing, GetAsioSampleRate(), waitForClock)) return false;
  if (!AsioDrv.AsioRunning.load() && !StartAsioDriver()) {
    EndPreloadPlayback();
    return false;
  }
  return true;
}

void EndPreloadPlayback() {
  PreloadVars.PreloadBuffers.OkayToPlay.store(false);
  // The driver's thread checks the permission after marking itself inside.
  while (g_consuming.load()) std::this_thread::yield();
  if (!g_active) return;
  g_active = false;
  PreloadVars.PreloadBuffers.Free();
  PreloadVars.PreloadBuffers.PreloadByteBased = false;
  for (auto& r : g_resamplers) r.reset();
  for (auto& r : g_oldResamplers) r.reset();
  g_oldInFrames = 0;
  for (auto& b : g_resampled) b = {};
  g_resampledPorts = 0;
}

bool PossiblyGetMergedPreloadBuf(int32_t passFrames) {
  TPreloadBufObj& b = PreloadVars.PreloadBuffers;
  if (g_consuming.exchange(true)) {
    PreloadVars.PreloadReentryCount.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  // A driver that changed its buffer size gets silence until the next start
  // sizes the rings anew.
  if (!b.OkayToPlay.load() || b.Sizing.MaxBuffers == 0 || b.SlotSize != passFrames * BytesPerSample() ||
      (b.PreloadByteBased && !g_resamplers[1] && !g_oldResamplers[1])) {
    g_consuming.store(false);
    return false;
  }
  // Output the older resamplers already hold is played without new input.
  if (g_oldResamplers[1]) {
    int32_t held = 0;
    if (g_oldResamplers[1]->GetOverflowStereo(g_resampled[1].data(), held)) {
      for (int p = 2; p <= g_resampledPorts; ++p) {
        held = 0;
        if (!g_oldResamplers[p]->GetOverflowStereo(g_resampled[p].data(), held))
          std::fill_n(g_resampled[p].begin(), 2 * passFrames, 0.0f);
      }
      return true;
    }
  }
  int32_t inFrames = passFrames;
  if (b.PreloadByteBased && g_oldResamplers[1]) {
    inFrames = g_oldInFrames;
  } else if (b.PreloadByteBased) {
    inFrames = g_carriedInFrames > 0 ? g_carriedInFrames : g_resamplers[1]->GetInputFramesNeeded(passFrames);
    g_carriedInFrames = 0;
    if (inFrames < 0 || inFrames > g_maxInFrames) {
      AsioBufs.AsioErrorCode.store(4, std::memory_order_relaxed);
      g_consuming.store(false);
      return false;
    }
  }
  int32_t bytes = inFrames * BytesPerSample();
  const bool ready = b.PreloadByteBased ? b.NumFilledPreloadBytes.load(std::memory_order_acquire) >= bytes
                                        : b.NumFilledPreloadBuffers.load(std::memory_order_acquire) > 0;
  // After the last read, what is left is mixed with silence behind it until
  // the resamplers have given back what they hold (a stretcher's tail).
  const bool tail = !ready && b.PreloadByteBased && g_refillEnded.load() && g_tailPasses > 0;
  if (!ready && !tail) {
    if (b.PreloadByteBased) g_carriedInFrames = inFrames;
    // Played out: the transport hears that the audio has ended.
    if (g_refillEnded.load()) WaveDev.PlayBytesRemaining.store(0, std::memory_order_relaxed);
    g_consuming.store(false);
    return false;
  }
  if (tail) {
    --g_tailPasses;
    bytes = b.NumFilledPreloadBytes.load(std::memory_order_acquire) / BytesPerSample() * BytesPerSample();
  }
  const int32_t mixedFrames = bytes / BytesPerSample();
  if (bytes > 0) MixAudioBlock(0, bytes, true, true);
  if (b.PreloadByteBased) {
    for (int p = 1; p <= g_resampledPorts; ++p) {
      float* buf = g_resampled[p].data();
      const float* bus = OutputPortFloats(p);
      for (int32_t s = 0; s < 2 * mixedFrames; ++s) buf[s] = std::clamp(bus[s], -1.0f, 1.0f);
      std::fill(buf + 2 * mixedFrames, buf + 2 * inFrames, 0.0f);
      int32_t outBytes = inFrames * 8;
      if (g_oldResamplers[p]) {
        g_oldResamplers[p]->ProcessInterleavedStereoBuffer(buf, outBytes);
        std::fill(buf + std::clamp(outBytes / 8, 0, passFrames) * 2, buf + 2 * passFrames, 0.0f);
        continue;
      }
      const int32_t r = g_resamplers[p]->ProcessInterleavedStereoBuffer(buf, outBytes);
      AsioBufs.AsioResamplerResult.store(r, std::memory_order_relaxed);
      if (r == RESAMPLER_ERR_PROCESS_FAILED) AsioBufs.AsioErrorCode.store(1, std::memory_order_relaxed);
      if (r != RESAMPLER_ERR_BUFFER_IS_READY || outBytes / 8 < passFrames)
        std::fill(buf + std::clamp(outBytes / 8, 0, passFrames) * 2, buf + 2 * passFrames, 0.0f);
    }
    const int32_t ringBytes = b.Sizing.MaxBuffers * b.SlotSize;
    b.PreloadWaveOutTailByteBased += bytes;
    if (b.PreloadWaveOutTailByteBased > ringBytes) b.PreloadWaveOutTailByteBased -= ringBytes;
    b.NumFilledPreloadBytes.fetch_sub(bytes, std::memory_order_release);
  } else {
    b.PreloadWaveOutTail = b.PreloadWaveOutTail >= b.Sizing.MaxBuffers ? 1 : b.PreloadWaveOutTail + 1;
    b.NumFilledPreloadBuffers.fetch_sub(1, std::memory_order_release);
  }
  return true;
}

const float* PreloadPortFloats(int port) {
  if (PreloadVars.PreloadBuffers.PreloadByteBased && port >= 1 && port <= g_resampledPorts) return g_resampled[port].data();
  return OutputPortFloats(port);
}

void ReleaseMergedPreloadBuf() { g_consuming.store(false); }

}  // namespace vx
