#include "audioengine/asio_buffers.h"

#include "audioengine/audio_thread.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/base/audio_messages.h"
#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audio/dsp/sample_conversion.h"
#include "audioengine/asio_driver.h"
#include "audioengine/asio_queues.h"
#include "audioengine/asio_synth_block.h"
#include "audioengine/audio_playback.h"
#include "audioengine/audio_thread.h"
#include "audioengine/monitor_limiter.h"
#include "audioengine/plugin_audio_hooks.h"
#include "audioengine/preload_ring.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_in_record.h"
#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "engine/vxseq32.h"
#include "platform/messages.h"
#include "platform/mmtime.h"
#include "settings/main_options.h"
#include "settings/transport_state.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TAsioBuffers AsioBufs;
namespace {

constexpr uint32_t kAllowMonitorEffectsRecording = MainOpt::RecordMonitorEffects;

std::vector<TAsioBufferInfo> g_infos;  // output pairs (left, right) first, then input pairs
int g_outChannels = 0, g_inChannels = 0;
std::vector<float> g_mix;      // AsioMixBuffer: one pass of interleaved stereo floats
std::vector<float> g_monitor;  // InputMonitorBuffer
std::vector<uint8_t> g_left, g_right;  // one channel of one pass in the driver's format
// "Allow IM effects recording": input pair 1 of a whole buffer half as the
// monitor heard it (after the input-monitor effects), in the driver's format;
// the option as the buffers were made or the monitoring option last applied.
std::vector<uint8_t> g_imLeft, g_imRight;
std::atomic<bool> g_imRecording{false};
constexpr int kInputMonitorGroup = 89;
TAsioCallbacks g_callbacks;

int32_t RoundUp(double x) {
  const int32_t t = static_cast<int32_t>(x);
  return x > t ? t + 1 : t;
}
int32_t Even(double x) { return static_cast<int32_t>(x / 2) * 2; }

bool TypeIsInt32(int32_t t) { return t == ASIOSTInt32LSB || (t >= 24 && t <= 27); }

// One pass of interleaved stereo floats to the two channels in the driver's
// sample type. A type the buffers do not carry is not converted: silence.
void FloatsToDriver(const float* src, int32_t frames, uint8_t* left, uint8_t* right) {
  int32_t n = frames * 8;
  const int32_t t = AsioBufs.AsioSampleType;
  if (t == ASIOSTInt16LSB)
    InterleavedStereoFloatToSplitStereoShort(src, left, right, n);
  else if (t == ASIOSTInt24LSB)
    InterleavedStereoFloatToSplitStereoTwentyFourBit(src, left, right, n);
  else if (t == ASIOSTFloat32LSB)
    InterleavedStereoFloatToSplitStereoFloat(src, left, right, n);
  else if (TypeIsInt32(t))
    InterleavedStereoFloatToSplitStereoLong(src, left, right, n);
  else {
    std::memset(left, 0, static_cast<size_t>(frames) * AsioBufs.AsioBytesPerSample);
    std::memset(right, 0, static_cast<size_t>(frames) * AsioBufs.AsioBytesPerSample);
  }
}

// One pass of an input pair in the driver's sample type to interleaved
// stereo floats (dest holds frames x 2 floats); a type not carried gives silence.
void DriverToFloats(const uint8_t* left, const uint8_t* right, int32_t frames, float* dest) {
  const int32_t t = AsioBufs.AsioSampleType;
  int32_t n = frames * AsioBufs.AsioBytesPerSample;
  if (t == ASIOSTInt16LSB) {
    SplitStereoShortToInterleavedStereoFloat(left, right, dest, n);
  } else if (t == ASIOSTInt24LSB) {
    SplitStereoTwentyFourBitToInterleaved(left, right, dest, n);
    TwentyFourBitToFloat(dest, dest, n);
  } else if (t == ASIOSTFloat32LSB) {
    SplitStereoFloatToInterleavedStereoFloat(left, right, dest, n);
  } else if (TypeIsInt32(t)) {
    SplitStereoFloatToInterleavedStereoFloat(left, right, dest, n);  // a plain 32-bit interleave
    LongToFloat(dest, dest, n);
  } else {
    std::fill_n(dest, 2 * static_cast<size_t>(frames), 0.0f);
  }
}

// No song block comes from the rings, yet the soft synths play on: while
// the host streams with the transport stopped (MIDI thru), and once a song's
// rings have played out while it still plays (the synths' tails). While the
// song's rings still have audio to come a missing block is silence.
bool SynthBlockWanted() {
  if (IdleSynthsStreaming()) return true;
  return PluginsStreaming() && PreloadVars.PreloadBuffers.OkayToPlay.load(std::memory_order_acquire) &&
         WaveDev.PlayBytesRemaining.load(std::memory_order_relaxed) == 0;
}


void OnBufferSwitch(int32_t index, bool) {
  if (!AsioDrv.AsioRunning.load(std::memory_order_relaxed)) return;
  AsioBufferSwitch(index, true);
  AsioDrv.AsioDriver->OutputReady();
}

TASIOTime* OnBufferSwitchTimeInfo(TASIOTime* params, int32_t index, bool direct) {
  if (params) AsioBufs.AsioTimeInfo = *params;
  OnBufferSwitch(index, direct);
  return nullptr;
}

// The driver's notice thread: the main thread reloads the driver and says so.
void OnRateChange(double rate) {
  AsioBufs.AsioChangedRate.store(rate);
  if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_PM_ASIO, 0, 0);
}

}  // namespace

// Affirms exactly the selectors answered below: a driver that asks before it
// sends a buffer-size change must hear yes, and resync and time code, which
// nothing here acts on, are denied.
int32_t AsioMessage(int32_t selector, int32_t value, void*, double*) {
  switch (selector) {
    case kAsioSelectorSupported:
      return value == kAsioEngineVersion || value == kAsioResetRequest || value == kAsioBufferSizeChange ||
             value == kAsioLatenciesChanged || value == kAsioSupportsTimeInfo || value == kAsioOverload;
    case kAsioEngineVersion: return 2;
    case kAsioResetRequest:
    case kAsioBufferSizeChange:
    case kAsioLatenciesChanged:
      // Changes of the driver are made on the main thread.
      AsioBufs.AsioPendingMessage.store(selector);
      if (MainWindowHandle != NullWindow)
        PostMessage(MainWindowHandle, WM_PM_ASIO, selector == kAsioLatenciesChanged ? 3 : 0, 0);
      return 1;
    case kAsioSupportsTimeInfo: return 1;
    case kAsioOverload: AsioBufs.AsioOverloads.fetch_add(1); return 1;
  }
  return 0;
}

int32_t AsioPassSamples(bool inputSide) {
  if (AsioBufs.AsioFixedPasses > 0)
    return inputSide ? Even(AsioBufs.AsioResampleInBytes / 8.0 * 2)
                     : Even(2.0 * AsioBufs.AsioBufferFrames / AsioBufs.AsioFixedPasses);
  const int32_t s = 2 * AsioBufs.AsioBufferFrames;
  if (s < 65536) return s;
  return Even(static_cast<double>(s) / RoundUp(s / 65536.0));
}

int32_t AsioMixPasses() {
  if (AsioBufs.AsioFixedPasses > 0) return AsioBufs.AsioFixedPasses;
  if (AsioBufs.AsioBufferFrames <= 32768) return 1;
  return static_cast<int32_t>(AsioBufs.AsioBufferFrames / (AsioPassSamples(false) / 2));
}

int32_t ChooseAsioFixedPasses(bool newerResampler, int32_t songRate, int32_t driverRate) {
  constexpr double kMaxPassBytes = 262145.0;
  const int32_t frames = AsioBufs.AsioBufferFrames;
  AsioBufs.AsioFixedPasses = 0;
  AsioBufs.AsioResampleInBytes = 0;
  if (frames <= 0 || songRate <= 0 || driverRate <= 0) return AsioMixPasses();
  if (newerResampler) {
    // Passes of at most 1,024 frames, an even count when more than one.
    const int32_t passes = frames <= 1024 ? 1 : RoundUp(frames / 1024.0);
    AsioBufs.AsioFixedPasses = passes > 1 && passes % 2 != 0 ? passes + 1 : passes;
    AsioBufs.AsioResampleInBytes = frames * 8 / AsioBufs.AsioFixedPasses;
    return AsioBufs.AsioFixedPasses;
  }
  // The song frames the older resampler takes for one pass of output, in
  // interleaved float bytes.
  const auto passInBytes = [&] {
    return (SCTruncToInteger(AsioPassSamples(false) / 2.0 * songRate / driverRate) + 1) * 8;
  };
  int32_t passes = AsioMixPasses();
  if (passInBytes() > kMaxPassBytes) {
    passes = RoundUp(passInBytes() / kMaxPassBytes);
    if (frames * 8.0 / passes > kMaxPassBytes) passes *= 2;
  }
  AsioBufs.AsioFixedPasses = passes;
  AsioBufs.AsioResampleInBytes = passInBytes();
  return passes;
}

bool CreateAsioBuffers() {
  if (!AsioDrv.AsioDriver) return false;
  AsioBufs.AsioErrorCode.store(0);
  AsioBufs.AsioResamplerResult.store(0);
  AudioMod.AudioInputPortCount = 0;
  AudioMod.AudioOutputPortCount = 0;
  // The driver runs at its own rate only (the server's); a song at another
  // rate is resampled on the way (below and in the preload ring).
  for (int j = 1; j <= 16; ++j) {
    AudioMod.AudioInputPortCount += AsioPairOn(true, j) ? 1 : 0;
    AudioMod.AudioOutputPortCount += AsioPairOn(false, j) ? 1 : 0;
  }
  if (AudioMod.AudioOutputPortCount == 0) {
    SetAsioPairOn(false, 1, true);
    AudioMod.AudioOutputPortCount = 1;
  }
  AsioBufs.AsioInputsOn = AudioMod.AudioInputPortCount > 0;
  if (AsioBufs.AsioStarted.load()) {
    ShowAppMessageId(2583);
    return false;
  }
  int32_t minSize, maxSize, preferred, granularity;
  if (AsioDrv.AsioDriver->GetBufferSize(minSize, maxSize, preferred, granularity) != ASE_OK) {
    ShowFlashMessage(7000, PS(2584) + "\n\r" + PS(5283));
    return false;
  }
  TAsioChannelInfo ch;
  ch.channel = 0;
  ch.isInput = 0;
  AsioDrv.AsioDriver->GetChannelInfo(ch);
  const int32_t t = ch.type;
  AsioBufs.AsioBytesPerSample = t == 16 ? 2 : t == 17 ? 3 : 4;
  const bool warn = MainOptions.GetBool(MainOpt::WarnUntestedAsioFormats);
  if ((t == 17 || (t >= 24 && t <= 27)) && warn) ShowAppMessage(PS(3537) + " " + PS(63));
  else if (t != ASIOSTInt16LSB && t != ASIOSTInt24LSB && t != ASIOSTFloat32LSB && !TypeIsInt32(t) && warn)
    ShowAppMessageId(3538);
  if (t < 16) ShowAudioErrorBox(PS(3539));
  if ((t >= 5 && t <= 7) || (t >= 12 && t <= 15) || (t >= 21 && t <= 23)) ShowAudioErrorBox(PS(3540));
  AsioBufs.AsioSampleType = t;
  g_infos.clear();
  g_outChannels = 2 * AudioMod.AudioOutputPortCount;
  g_inChannels = AsioBufs.AsioInputsOn ? 2 * AudioMod.AudioInputPortCount : 0;
  for (int i = 0; i < g_outChannels; ++i) g_infos.push_back({0, AsioOutputChannel(i), {nullptr, nullptr}});
  for (int i = 0; i < g_inChannels; ++i) g_infos.push_back({1, AsioInputChannel(i), {nullptr, nullptr}});
  g_callbacks.bufferSwitch = &OnBufferSwitch;
  g_callbacks.sampleRateDidChange = &OnRateChange;
  g_callbacks.asioMessage = &AsioMessage;
  g_callbacks.bufferSwitchTimeInfo = &OnBufferSwitchTimeInfo;
  if (AsioDrv.AsioDriver->CreateBuffers(g_infos.data(), static_cast<int32_t>(g_infos.size()), preferred, &g_callbacks) != ASE_OK) {
    ShowFlashMessage(7000, PS(3541) + "\n\r" + PS(5283));
    return false;
  }
  AsioBufs.AsioBufferFrames = preferred;
  // A song at another rate than the driver's, or played at another speed or
  // pitch, is resampled in passes fixed here.
  AsioBufs.AsioFixedPasses = 0;
  AsioBufs.AsioResampleInBytes = 0;
  const int32_t driverRate = GetAsioSampleRate();
  if (driverRate != SongSampleRate || ResamplingNeeded())
    ChooseAsioFixedPasses(ResamplingNeeded(), SongSampleRate, driverRate);
  const size_t frames = static_cast<size_t>(AsioBufs.AsioBufferFrames);
  g_left.assign(frames * 16, 0);
  g_right.assign(frames * 16, 0);
  g_mix.assign(frames * 2 / static_cast<size_t>(AsioMixPasses()) + 5, 0.0f);
  g_imLeft.assign(frames * 4, 0);
  g_imRight.assign(frames * 4, 0);
  CreateAsioQueues(g_inChannels / 2);
  AsioBufs.AsioInputFrameCount = 0;
  AsioBufs.AsioStarted.store(true);
  UpdateAsioPeakLimiter();
  return true;
}

void DisposeAsioBuffers() {
  if (!AsioDrv.AsioDriver || !AsioBufs.AsioStarted.load()) return;
  AsioDrv.AsioDriver->DisposeBuffers();
  AsioBufs.AsioStarted.store(false);
  FreeAsioSynthBlock();
  CloseAsioTakeFiles();
  FreeAsioQueues();
  g_infos.clear();
  g_outChannels = g_inChannels = 0;
  AsioBufs.AsioFixedPasses = 0;
  AsioBufs.AsioResampleInBytes = 0;
  UpdateAsioPeakLimiter();
}

void UpdateAsioPeakLimiter() {
  const bool wanted = MainOptions.GetBool(MainOpt::InputMonitoring) && AsioBufs.AsioStarted.load();
  g_imRecording.store(MainOptions.GetBool(kAllowMonitorEffectsRecording));
  if (wanted && !AsioBufs.InputMonitorActive.load()) {
    {
      std::lock_guard<std::mutex> g(AsioBufs.LimiterLock);
      g_monitor.assign(static_cast<size_t>(AsioBufs.AsioBufferFrames) * 2 + 5, 0.0f);
      CreateMonitorLimiter(GetAsioSampleRate(), AsioBufs.AsioBufferFrames / AsioMixPasses());
    }
    AsioBufs.InputMonitorActive.store(true);
  } else if (!wanted && AsioBufs.InputMonitorActive.load()) {
    AsioBufs.InputMonitorActive.store(false);
    std::lock_guard<std::mutex> g(AsioBufs.LimiterLock);
    FreeMonitorLimiter();
    g_monitor.clear();
    g_monitor.shrink_to_fit();
  }
}

namespace {

// The last block's anchor, written by the buffer switch and read by the
// timer: a sequence count that is odd while the pair is being written.
std::atomic<uint32_t> g_anchorSeq{0};
std::atomic<int32_t> g_anchorTick{0};
std::atomic<int64_t> g_anchorUs{0};
std::atomic<int64_t> g_anchorFrames{-1};
uint32_t g_anchorSeen = 0;  // the timer's: the sequence it re-based on last
// Through a resampler: the driver frames of song the switch has delivered
// since the rings began, and the tick of their first block.
std::atomic<int64_t> g_deliveredFrames{0};
std::atomic<int32_t> g_firstBlockTick{0};
// How far apart the engine and the heard song may be and still be one pass.
constexpr int32_t kSamePassMs = 200;

}  // namespace

void NoteAsioSongAnchor(int32_t tick, int64_t us, int64_t deliveredFrames) {
  const uint32_t seq = g_anchorSeq.load(std::memory_order_relaxed);
  g_anchorSeq.store(seq + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  g_anchorTick.store(tick, std::memory_order_relaxed);
  g_anchorUs.store(us, std::memory_order_relaxed);
  g_anchorFrames.store(deliveredFrames, std::memory_order_relaxed);
  if (deliveredFrames == 0) g_firstBlockTick.store(tick, std::memory_order_relaxed);
  g_anchorSeq.store(seq + 2, std::memory_order_release);
}

void ForgetAsioSongAnchor() {
  g_anchorSeq.store(0);
  g_anchorSeen = 0;
  g_deliveredFrames.store(0);
}

bool RebaseMidiOnAsioFrames(int64_t nowUs) {
  if (!Song.TimeVars || !Song.Switches) return false;
  uint32_t seq;
  int32_t tick, firstTick;
  int64_t us, frames;
  do {
    seq = g_anchorSeq.load(std::memory_order_acquire);
    tick = g_anchorTick.load(std::memory_order_relaxed);
    us = g_anchorUs.load(std::memory_order_relaxed);
    frames = g_anchorFrames.load(std::memory_order_relaxed);
    firstTick = g_firstBlockTick.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
  } while ((seq & 1) != 0 || seq != g_anchorSeq.load(std::memory_order_relaxed));
  if (seq == 0 || seq == g_anchorSeen) return false;  // no block since the last re-base
  g_anchorSeen = seq;
  const bool resampled = frames >= 0;
  // Through a resampler a stream with jumps spliced in has no straight line
  // from the first block's tick to what is heard.
  if (resampled && !AudioPlay.PlaybackRepeats.empty()) return false;
  const int32_t rate = resampled && AsioBufs.AsioStreamRate > 0 ? AsioBufs.AsioStreamRate : SongSampleRate > 0 ? SongSampleRate : 44100;
  const double latencyMs = AsioBufs.AsioBufferFrames * 1000.0 / rate;
  // Milliseconds the driver has played since the block's start (or, through
  // a resampler, since the first block's), one buffer after it was mixed.
  const double playedMs = (resampled ? frames * 1000.0 / rate : 0.0) + (nowUs - us) / 1000.0 - latencyMs;
  const int32_t from = resampled ? firstTick : tick;
  ChasePlaybackTempoSegment(from);
  const double heardMs =
      static_cast<double>(PlaybackSegmentTicksToMs(from)) + playedMs * (resampled && AudioMod.SpeedRatio > 0 ? AudioMod.SpeedRatio : 1.0);
  const int32_t heard = PlaybackMsToTicks(static_cast<int32_t>(std::lround(heardMs)), false);
  const int32_t engine = Song.TimeVars->CurrentTick.load();
  ChasePlaybackTempoSegment(std::min(heard, engine));
  const int64_t apartMs =
      std::llabs(PlaybackSegmentTicksToMs(std::max(heard, engine)) - PlaybackSegmentTicksToMs(std::min(heard, engine)));
  if (apartMs > kSamePassMs) return false;
  const bool wasActive = Song.Switches->EngineActive.exchange(false);
  Song.TimeVars->CurrentTick.store(heard);
  CalcSongStart(heard);
  Song.Switches->EngineActive.store(wasActive);
  return true;
}

int32_t MsSinceAsioBufferSwitch() {
  const int64_t at = AsioBufs.AsioSwitchUs.load(std::memory_order_acquire);
  return at > 0 ? static_cast<int32_t>((MicroTime() - at) / 1000) : 0;
}

void AsioBufferSwitch(int32_t bufferIndex, bool play) {
  if (AsioDrv.AsioRunning.load(std::memory_order_relaxed)) AsioBufs.AsioSwitchUs.store(MicroTime(), std::memory_order_release);
  if (AsioBufs.AsioErrorCode.load(std::memory_order_relaxed) != 0 || AsioDrv.AsioStoppedByProgram.load(std::memory_order_relaxed))
    return;
  const int32_t passes = AsioMixPasses();
  const int32_t passFrames = AsioBufs.AsioBufferFrames / passes;
  const int32_t cb = AsioBufs.AsioBytesPerSample * AsioBufs.AsioBufferFrames / passes;
  const bool monitoring = AsioBufs.InputMonitorActive.load(std::memory_order_acquire) && AsioBufs.AsioInputsOn && g_inChannels >= 2;
  const int idx = bufferIndex & 1;
  // Input pair 1 is recorded as monitored: the raw half first, each monitored
  // pass then replaced by what the monitor heard; queued once per half below.
  const bool imRecord = monitoring && g_imRecording.load(std::memory_order_relaxed) &&
                        g_imLeft.size() >= static_cast<size_t>(cb) * static_cast<size_t>(passes);
  if (imRecord) {
    std::memcpy(g_imLeft.data(), g_infos[static_cast<size_t>(g_outChannels)].buffers[idx], static_cast<size_t>(cb) * static_cast<size_t>(passes));
    std::memcpy(g_imRight.data(), g_infos[static_cast<size_t>(g_outChannels + 1)].buffers[idx], static_cast<size_t>(cb) * static_cast<size_t>(passes));
  }
  for (int32_t n = 1; n <= passes; ++n) {
    // The song's next block from the preload rings, mixed into the port buses.
    const bool song = play && PossiblyGetMergedPreloadBuf(passFrames);
    if (song && n == 1)
      NoteAsioSongAnchor(AudioPlay.MixedBlockTick, MicroTime(),
                         PreloadVars.PreloadBuffers.PreloadByteBased ? g_deliveredFrames.load(std::memory_order_relaxed) : -1);
    if (song && PreloadVars.PreloadBuffers.PreloadByteBased) g_deliveredFrames.fetch_add(passFrames, std::memory_order_relaxed);
    const bool synths = play && !song && SynthBlockWanted() && RenderAsioSynthBlock(passFrames, &SynthBlockWanted);
    if (!song && !(play && monitoring) && !synths) {
      for (int i = 0; i < g_outChannels; ++i)
        std::memset(static_cast<uint8_t*>(g_infos[static_cast<size_t>(i)].buffers[idx]) + (n - 1) * cb, 0,
                    static_cast<size_t>(cb));
      continue;
    }
    // The output meter shows the current track's port (limited to the ports open).
    const int metered = LevelQueueVars.OutputMeterPort.load(std::memory_order_relaxed);
    for (int k = 1; k <= AudioMod.AudioOutputPortCount; ++k) {
      const size_t out = static_cast<size_t>((k - 1) * 2);
      if (out + 1 >= static_cast<size_t>(g_outChannels)) break;
      // A port the synth block was not made for (ports added since the
      // driver started) stays silent.
      const float* bus = song ? PreloadPortFloats(k) : synths ? AsioSynthPortFloats(k) : nullptr;
      if (bus) {
        for (int32_t s = 0; s < 2 * passFrames; ++s) g_mix[static_cast<size_t>(s)] = std::clamp(bus[s], -1.0f, 1.0f);
      } else {
        std::fill(g_mix.begin(), g_mix.begin() + 2 * passFrames, 0.0f);
      }
      // The monitoring buffer and the limiter are freed under LimiterLock; when
      // it is held this pass goes unmonitored.
      if (k == 1 && play && monitoring && AsioBufs.LimiterLock.try_lock()) {
        if (g_monitor.size() >= static_cast<size_t>(2 * passFrames)) {  // else freed after this switch began
          const uint8_t* inL = static_cast<const uint8_t*>(g_infos[static_cast<size_t>(g_outChannels)].buffers[idx]) + (n - 1) * cb;
          const uint8_t* inR = static_cast<const uint8_t*>(g_infos[static_cast<size_t>(g_outChannels + 1)].buffers[idx]) + (n - 1) * cb;
          DriverToFloats(inL, inR, passFrames, g_monitor.data());
          // The input-monitor effects, while the plug-in host streams and no
          // stop is under way.
          if (PluginsStreaming() && WaveDev.StoppingAudio.load(std::memory_order_relaxed) == 0 && PluginAudioHooks.Transform &&
              PluginHostHooks.TrackPluginCount && PluginHostHooks.TrackPluginCount(kInputMonitorGroup) > 0) {
            int32_t bytes = passFrames * 8;
            PluginAudioHooks.Transform(g_monitor.data(), bytes, static_cast<int32_t>(g_monitor.size() * 4), kInputMonitorGroup);
          }
          for (int32_t s = 0; s < 2 * passFrames; ++s) g_mix[static_cast<size_t>(s)] += g_monitor[static_cast<size_t>(s)];
          if (imRecord) FloatsToDriver(g_monitor.data(), passFrames, g_imLeft.data() + (n - 1) * cb, g_imRight.data() + (n - 1) * cb);
          LimitMonitorBlock(g_mix.data(), passFrames);
        }
        AsioBufs.LimiterLock.unlock();
      }
      if (k == metered) QueueAsioOutputForVU(g_mix.data(), passFrames);
      FloatsToDriver(g_mix.data(), passFrames, g_left.data(), g_right.data());
      std::memcpy(static_cast<uint8_t*>(g_infos[out].buffers[idx]) + (n - 1) * cb, g_left.data(), static_cast<size_t>(cb));
      std::memcpy(static_cast<uint8_t*>(g_infos[out + 1].buffers[idx]) + (n - 1) * cb, g_right.data(), static_cast<size_t>(cb));
    }
    if (song) ReleaseMergedPreloadBuf();
    if (synths) ReleaseAsioSynthBlock();
  }
  // The input pairs of this half go to the recording ring, played or not,
  // once the first buffers since the set-up have gone by.
  if (AsioBufs.AsioInputsOn && g_inChannels >= 2) {
    const bool queue = AsioBufs.AsioInputFrameCount >= int64_t{AsioBufs.InputSkipBlocks} * AsioBufs.AsioBufferFrames;
    AsioBufs.AsioInputFrameCount += AsioBufs.AsioBufferFrames;
    for (int b = 0; queue && 2 * b + 1 < g_inChannels; ++b)
      if (b == 0 && imRecord)
        QueueAsioInputBlock(1, g_imLeft.data(), g_imRight.data());
      else
        QueueAsioInputBlock(b + 1, g_infos[static_cast<size_t>(g_outChannels + 2 * b)].buffers[idx],
                            g_infos[static_cast<size_t>(g_outChannels + 2 * b + 1)].buffers[idx]);
    if (queue) CommitAsioInputBlocks();
  }
  if (AsioDrv.AsioRunning.load(std::memory_order_relaxed)) AsioBufs.AsioSwitchCount.fetch_add(1, std::memory_order_relaxed);
}

bool StartAsioDriver() {
  // No driver loaded (no server to connect to), or one that refuses to
  // start: said through the audio error path, as the buffer set-up's own
  // failures are by it.
  if (!AsioDrv.AsioDriver) {
    ShowAudioThreadError(PS(2599) + "\n\r" + PS(5283));
    return false;
  }
  if (!AsioBufs.AsioStarted.load() && !CreateAsioBuffers()) return false;
  AsioDrv.AsioStoppedByProgram.store(false);
  AsioBufs.AsioSwitchCount.store(0);
  AsioBufs.AsioSwitchUs.store(0);
  AsioBufs.AsioStreamRate = GetAsioSampleRate();
  // The synths' own block, at the rates this start plays at.
  if (!PrepareAsioSynthBlock(AsioBufs.AsioBufferFrames / AsioMixPasses(), AudioMod.AudioOutputPortCount, SongSampleRate, AsioBufs.AsioStreamRate))
    ShowAudioThreadError(PS(1003));
  if (AsioDrv.AsioDriver->Start() != ASE_OK) {
    ShowAudioThreadError(PS(2600) + "\n\r" + PS(5283));
    return false;
  }
  AsioDrv.AsioRunning.store(true);
  StartIdlePluginStreaming();
  return true;
}

}  // namespace vx

namespace vx {

void AudioTimerDuties() {
  RunMainThreadCompletions();
  if ((Song.TrackVars && AudioPlayingFlag(*Song.TrackVars)) || WaveDev.AudioOutputActive.load()) GetDMAInfo();
  WaveInTimerDuties();
  if (!AsioDrv.AsioDriver) return;
  if (AsioBufs.AsioStarted.load()) FeedVUFromAsio();
  PossiblyAddToPreloadBuf();  // the only place besides the start that reads track files
  // The MIDI follows the driver while the song plays under internal sync.
  if (Song.Switches && Song.Switches->ClockRunning.load() && Song.Switches->SyncMode.load() == 1 && !WaveDev.AudioRecording.load() &&
      PreloadPlaybackActive())
    RebaseMidiOnAsioFrames(MicroTime());
  // The rings have played out and the position is past the audio: the engine
  // may end the song.
  if (Song.TrackVars && AudioPlayingFlag(*Song.TrackVars) && WaveDev.PlayBytesRemaining.load() == 0 && Song.TimeVars &&
      Song.TimeVars->CurrentTick.load() > Song.TimeVars->AudioEndTick)
    SetAudioPlayingFlag(*Song.TrackVars, false);
  HandleAsioRequests();
  if (AsioBufs.AsioErrorCode.load() != 0 && AsioDrv.AsioRunning.load()) {
    ShowFlashMessage(100000, "Elastique ASIO error: " + std::to_string(AsioBufs.AsioErrorCode.load()) +
                                 "Resampler Result: " + std::to_string(AsioBufs.AsioResamplerResult.load()));
    StopAsio();
    if (Song.Switches && Song.Switches->ClockRunning.load()) RequestTransportStop(false);
    if (AsioAlwaysOn()) StartAsioDriver();
  }
}

void HandleAsioRequests() {
  if (!AsioDrv.AsioDriver) return;
  const int32_t message = AsioBufs.AsioPendingMessage.exchange(0);
  const double newRate = AsioBufs.AsioChangedRate.exchange(0);
  if (message == kAsioLatenciesChanged) {
    int32_t in, out;
    AsioDrv.AsioDriver->GetLatencies(in, out);
  }
  if (message == kAsioResetRequest || message == kAsioBufferSizeChange || newRate > 0) {
    const bool wasRunning = AsioDrv.AsioRunning.load();
    if (AsioDrv.SelectedAsioDriverIndex >= 0 && AsioDrv.SelectedAsioDriverIndex < static_cast<int32_t>(AsioDrv.AsioDriverList.size())) {
      const std::string name = AsioDrv.AsioDriverList[static_cast<size_t>(AsioDrv.SelectedAsioDriverIndex)].name;
      if (LoadAsioDriver(name) && (wasRunning || AsioAlwaysOn())) StartAsioDriver();
    }
  }
  if (newRate > 0) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", newRate);
    ShowErrorBox(PS(4024) + " " + rate, std::string());
  }
}

}  // namespace vx
