#include "audioengine/asio_synth_block.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "audio/base/audio_time.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_playback.h"
#include "audioengine/plugin_audio_hooks.h"
#include "audioengine/track_gains.h"
#include "audioengine/wave_devices.h"
#include "audio/dsp/resampler_new.h"
#include "audio/dsp/resampler_old.h"
#include "audio/dsp/sample_conversion.h"
#include "song/shared_globals.h"
#include "song/mixer_table.h"
#include "settings/main_options.h"

namespace vx {

namespace {

constexpr int kFirstSynthGroup = 67, kLastSynthGroup = 82;
constexpr int kAuxBuses = 8;

// Set once the buffers fit the driver's passes; the driver's thread marks
// itself inside before it looks, so the main thread can wait it out.
std::atomic<bool> g_ready{false};
std::atomic<bool> g_inside{false};
int32_t g_passFrames = 0;
int32_t g_maxInFrames = 0;  // synth frames one pass may render
int g_ports = 0;
std::vector<float> g_synth;  // one synth group's output
std::array<std::vector<float>, kAudioPorts + 1> g_bus;
std::array<std::vector<float>, kAuxBuses + 1> g_aux;
std::array<std::unique_ptr<TReSamplerNew>, kAudioPorts + 1> g_resamplers;
// A plain rate change: the older resamplers, with the resampler and stretch
// quality options, each taking a fixed block of synth frames per pass.
std::array<std::unique_ptr<TResamplerOld>, kAudioPorts + 1> g_oldResamplers;
int32_t g_oldInFrames = 0;
// The rates the block was prepared for, and the playback's duration ratio
// and pitch its newer resamplers stretch and pitch by (main thread).
int32_t g_songRate = 0, g_driverRate = 0;
double g_durationRatio = 1.0;
int32_t g_pitchCents = 0;
constexpr int32_t kStretchStartFrames = 16384;

int Plugins(int group) { return PluginHostHooks.TrackPluginCount ? PluginHostHooks.TrackPluginCount(group) : 0; }

int32_t Capacity(const std::vector<float>& v) { return static_cast<int32_t>(v.size() * sizeof(float)); }

void Transform(std::vector<float>& buf, int32_t frames, int group) {
  if (frames <= 0) return;
  int32_t bytes = frames * 8;
  PluginAudioHooks.Transform(buf.data(), bytes, Capacity(buf), group);
}

bool RenderPass(int32_t passFrames);

void WaitOutRender() {
  g_ready.store(false);
  WaitForAsioSynthBlock();
}

}  // namespace

bool PrepareAsioSynthBlock(int32_t passFrames, int ports, int32_t songRate, int32_t driverRate) {
  FreeAsioSynthBlock();
  if (passFrames <= 0 || ports <= 0) return false;
  ports = std::min(ports, kAudioPorts);
  const bool stretch = g_durationRatio != 1.0 || g_pitchCents != 0;
  const bool rates = songRate > 0 && driverRate > 0 && songRate != driverRate;
  const bool convert = songRate > 0 && driverRate > 0 && (rates || stretch);
  // A plain rate change goes through the older resampler with the quality
  // options, whose fixed input block is known once it is made; speed or
  // pitch through the newer one. Its pass asks for up to four passes of
  // input (a song rate up to four times the driver's, or twice the speed),
  // the stretcher first for its whole start-up latency at once.
  const bool older = rates && !stretch;
  int32_t maxIn = convert ? 4 * passFrames + 64 + (stretch ? kStretchStartFrames : 0) : passFrames;
  try {
    for (int k = 1; older && k <= ports; ++k) {
      auto r = std::make_unique<TResamplerOld>(songRate, driverRate, DriverResamplerQuality(false), 1.0,
                                               MainOptions.GetByte(MainOpt::TimeStretchQuality), 0);
      const int32_t inBytes = r->MinInBufSize(passFrames * 8);
      if (inBytes <= 0 || !r->SetInOutBufSizes(inBytes, passFrames * 8) || !r->ReserveStereoWorkBuffers(inBytes))
        throw std::bad_alloc();
      g_oldInFrames = inBytes / 8;
      maxIn = std::max(g_oldInFrames, passFrames);
      g_oldResamplers[static_cast<size_t>(k)] = std::move(r);
    }
    const size_t floats = static_cast<size_t>(2 * (maxIn + (convert ? 4096 : 0)));
    g_synth.assign(floats, 0.0f);
    for (int k = 1; k <= ports; ++k) g_bus[static_cast<size_t>(k)].assign(floats, 0.0f);
    for (int a = 1; a <= kAuxBuses; ++a) g_aux[static_cast<size_t>(a)].assign(floats, 0.0f);
    for (int k = 1; convert && !older && k <= ports; ++k) {
      auto r = std::make_unique<TReSamplerNew>(songRate, driverRate, DriverResamplerQuality(stretch), g_durationRatio,
                                               proc_mode_kProDefaultMode, g_pitchCents, passFrames, true);
      if (!r->SetOutBufSizeSamps(passFrames) || !r->ReserveWorkBuffers(maxIn)) throw std::bad_alloc();
      g_resamplers[static_cast<size_t>(k)] = std::move(r);
    }
  } catch (const std::bad_alloc&) {
    FreeAsioSynthBlock();
    return false;
  }
  g_passFrames = passFrames;
  g_maxInFrames = maxIn;
  g_ports = ports;
  g_songRate = songRate;
  g_driverRate = driverRate;
  g_ready.store(true);
  return true;
}

bool SetAsioSynthBlockSpeed(double durationRatio, int32_t pitchCents, bool reset) {
  if (!(durationRatio > 0) || !std::isfinite(durationRatio)) durationRatio = 1.0;
  const bool changed = durationRatio != g_durationRatio || pitchCents != g_pitchCents;
  g_durationRatio = durationRatio;
  g_pitchCents = pitchCents;
  if (g_passFrames <= 0) return true;  // not prepared: the next preparation takes them
  if (!changed && !(reset && (g_resamplers[1] || g_oldResamplers[1]))) return true;
  return PrepareAsioSynthBlock(g_passFrames, g_ports, g_songRate, g_driverRate);
}

void FreeAsioSynthBlock() {
  WaitOutRender();
  g_synth = {};
  for (auto& b : g_bus) b = {};
  for (auto& a : g_aux) a = {};
  for (auto& r : g_resamplers) r.reset();
  for (auto& r : g_oldResamplers) r.reset();
  g_oldInFrames = 0;
  g_passFrames = g_maxInFrames = 0;
  g_ports = 0;
  g_songRate = g_driverRate = 0;
}

bool RenderAsioSynthBlock(int32_t passFrames, bool (*wanted)()) {
  if (!PluginAudioHooks.Transform || g_inside.exchange(true)) return false;
  // Entering is seen by WaitForAsioSynthBlock, or its caller's switch-off is seen here.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if ((wanted && !wanted()) || !g_ready.load() || passFrames != g_passFrames || !RenderPass(passFrames)) {
    g_inside.store(false);
    return false;
  }
  return true;
}

void ReleaseAsioSynthBlock() { g_inside.store(false); }

void WaitForAsioSynthBlock() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  while (g_inside.load()) std::this_thread::yield();
}

namespace {

bool RenderPass(int32_t passFrames) {
  bool anySynth = false;
  for (int g = kFirstSynthGroup; g <= kLastSynthGroup && !anySynth; ++g) anySynth = Plugins(g) > 0;
  if (!anySynth) return false;
  // Output the older resamplers already hold is played without rendering.
  if (TResamplerOld* const old = g_oldResamplers[1].get()) {
    int32_t held = 0;
    if (old->GetOverflowStereo(g_bus[1].data(), held)) {
      for (int k = 1; k <= g_ports; ++k) {
        std::vector<float>& bus = g_bus[static_cast<size_t>(k)];
        if (k > 1) {
          held = 0;
          if (!g_oldResamplers[static_cast<size_t>(k)]->GetOverflowStereo(bus.data(), held)) held = 0;
        }
        std::fill(bus.begin() + 2 * std::clamp(held / 8, 0, passFrames), bus.begin() + 2 * passFrames, 0.0f);
      }
      return true;
    }
  }
  // The synths render at the song's rate: as many frames as port 1's
  // resampler needs for one driver pass (none when a stretcher still holds
  // a whole pass).
  TReSamplerNew* const first = g_resamplers[1].get();
  const int32_t frames = g_oldResamplers[1] ? g_oldInFrames : first ? first->GetInputFramesNeeded(passFrames) : passFrames;
  if (frames < (first ? 0 : 1) || frames > g_maxInFrames) {
    if (first) AsioBufs.AsioErrorCode.store(6, std::memory_order_relaxed);
    return false;
  }
  const int32_t floats = 2 * frames;
  for (int k = 1; k <= g_ports; ++k)
    std::fill_n(g_bus[static_cast<size_t>(k)].begin(), floats, 0.0f);
  bool auxActive[kAuxBuses + 1] = {};
  for (int a = 1; a <= kAuxBuses; ++a) {
    auxActive[a] = AuxBusActive(a);
    if (auxActive[a]) std::fill_n(g_aux[static_cast<size_t>(a)].begin(), floats, 0.0f);
  }
  // Every loaded synth into the master bus (output 1) and its aux 1/2 sends.
  float* master = g_bus[1].data();
  for (int g = kFirstSynthGroup; g <= kLastSynthGroup; ++g) {
    if (Plugins(g) == 0) continue;
    Transform(g_synth, frames, g);
    MixSoftSynthIntoBus(g_synth.data(), master, frames);
    double sends[4];
    if (!PluginAudioHooks.SynthAuxSendGains || !PluginAudioHooks.SynthAuxSendGains(g, sends)) continue;
    for (int a = 1; a <= 2; ++a)
      if (auxActive[a] && (sends[2 * a - 2] > 0 || sends[2 * a - 1] > 0))
        MixSoftSynthIntoBus(g_synth.data(), g_aux[static_cast<size_t>(a)].data(), frames, sends[2 * a - 2],
                            sends[2 * a - 1]);
  }
  // Each aux in use through its inserts, then back into its output port.
  for (int a = 1; a <= kAuxBuses; ++a)
    if (auxActive[a]) Transform(g_aux[static_cast<size_t>(a)], frames, AuxPluginGroup(a));
  const double masterVolume = Song.Switches ? Song.Switches->MasterVolume.load() : 127;
  for (int k = 1; k <= g_ports; ++k) {
    std::vector<float>& bus = g_bus[static_cast<size_t>(k)];
    for (int a = 1; a <= kAuxBuses; ++a)
      if (auxActive[a] && AuxReturnPortSetting(a) == k)
        AddFloatBufWithLevel(g_aux[static_cast<size_t>(a)].data(), bus.data(), true, AuxReturnValue(a), floats);
    const double gain = std::pow(masterVolume * LevelScale * TrackGainVars.AudioPortVolume[k] * LevelScale, 2);
    ScaleStereoFloatBuf(bus.data(), bus.data(), frames * 8, gain, gain);
    if (Plugins(50 + k) > 0) Transform(bus, frames, 50 + k);
    if (TResamplerOld* const old = g_oldResamplers[static_cast<size_t>(k)].get()) {
      int32_t bytes = frames * 8;
      old->ProcessInterleavedStereoBuffer(bus.data(), bytes);
      std::fill(bus.begin() + 2 * std::clamp(bytes / 8, 0, passFrames), bus.begin() + 2 * passFrames, 0.0f);
      continue;
    }
    TReSamplerNew* const r = g_resamplers[static_cast<size_t>(k)].get();
    if (!r) continue;
    int32_t bytes = frames * 8;
    const int32_t result = r->ProcessInterleavedStereoBuffer(bus.data(), bytes);
    AsioBufs.AsioResamplerResult.store(result, std::memory_order_relaxed);
    if (result == RESAMPLER_ERR_PROCESS_FAILED) {
      AsioBufs.AsioErrorCode.store(2, std::memory_order_relaxed);
      return false;
    }
    // Whatever the resampler did not deliver of the pass is silence.
    const int32_t got = result == RESAMPLER_ERR_BUFFER_IS_READY ? std::clamp(bytes / 8, 0, passFrames) : 0;
    std::fill(bus.begin() + 2 * got, bus.begin() + 2 * passFrames, 0.0f);
  }
  // The VST plug-ins' transport moves on by the frames the synths rendered.
  if (PluginAudioHooks.UpdateVstTimeInfo) PluginAudioHooks.UpdateVstTimeInfo(frames, AudioClock.PlaybackTempoSegmentCache.BPM);
  return true;
}

}  // namespace

const float* AsioSynthPortFloats(int port) {
  return port >= 1 && port <= g_ports ? g_bus[static_cast<size_t>(port)].data() : nullptr;
}

}  // namespace vx
