#include "audioengine/wave_devices.h"

#include "audioengine/level_queue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_playback.h"
#include "audioengine/audio_thread.h"
#include "audioengine/wave_out_cycle.h"
#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "engine/vxseq32.h"
#include "settings/config_file.h"
#include "settings/ini_variables.h"
#include "settings/transport_state.h"
#include "song/shared_globals.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TWaveDevices WaveDev;
int64_t WaveDataSize = 0;

namespace {
std::atomic<bool> g_stopInProgress{false};
// Completions being handled now: a stop waits for them, so that after it the
// main thread may change the stream format they read (the meters' sample
// size and channels).
std::atomic<int> g_completionsRunning{0};
}

namespace {
std::atomic<long> g_blockFailAfter{-1};
}

void SetWaveBlockFailAfter(long count) { g_blockFailAfter.store(count); }

WAVEHDR* NewWaveBlock(uint32_t bytes) {
  long left = g_blockFailAfter.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return nullptr;
    if (g_blockFailAfter.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) break;
  }
  auto* h = new (std::nothrow) WAVEHDR;
  if (!h) return nullptr;
  h->lpData = static_cast<char*>(std::calloc(bytes ? bytes : 1, 1));
  if (!h->lpData) {
    delete h;
    return nullptr;
  }
  h->dwBufferLength = bytes;
  return h;
}

void FreeWaveBlock(WAVEHDR* h) {
  if (!h) return;
  std::free(h->lpData);
  delete h;
}

int LastOutputPort() { return WaveDev.WaveFilePlayMode ? 1 : std::max(1, AudioMod.AudioOutputPortCount.load()); }

namespace {

struct TDeviceJump {
  int64_t DevicePos;
  int32_t SectionMs;
  int32_t SectionTick;
};
constexpr uint32_t kJumpSlots = 64;
std::array<TDeviceJump, kJumpSlots> g_jumps{};
std::atomic<uint32_t> g_jumpHead{0};  // the block cycle's
std::atomic<uint32_t> g_jumpTail{0};  // the following's
// Jumps heard on the device and jumps the engine made on its own clock: the
// MIDI is re-based on the device only while both are in the same pass.
uint32_t g_deviceJumps = 0;
uint32_t g_engineJumps = 0;
int32_t g_lastJumpTick = 0;
// How long after a jump is heard the engine may take to make it itself
// before the following moves it to the section start.
constexpr int32_t kEngineJumpGraceMs = 40;

// Song ms less port 1's device ms: where the device's position 0 lies in the
// song, for a stream that started with the clock already running.
int32_t OutputClockOffsetMs() {
  const HWAVEOUT dev = WaveDev.WaveOutHandles[0].load();
  MMTIME t;
  t.wType = TIME_BYTES;
  if (!dev || waveOutGetPosition(dev, &t, sizeof t) != MMSYSERR_NOERROR || t.wType != TIME_BYTES) return 0;
  return SongMsLessDeviceMs(static_cast<int64_t>(t.cb));
}

// The MIDI clock continues from where port 1's audio is heard.
void FollowOutputClock() {
  const HWAVEOUT dev = WaveDev.WaveOutHandles[0].load();
  MMTIME t;
  t.wType = TIME_BYTES;
  if (!dev || waveOutGetPosition(dev, &t, sizeof t) != MMSYSERR_NOERROR) return;
  int64_t pos = t.cb;
  // Jumps the device has played past: the position counts from the last one,
  // whose section start is the song time there.
  bool jumped = false;
  for (uint32_t k = g_jumpTail.load(std::memory_order_relaxed); k != g_jumpHead.load(std::memory_order_acquire); ++k) {
    const TDeviceJump& j = g_jumps[k % kJumpSlots];
    if (pos < j.DevicePos) break;
    WaveDev.LoopDeviceOffset = j.DevicePos;
    WaveDev.StreamStartMs = j.SectionMs;
    g_lastJumpTick = j.SectionTick;
    ++g_deviceJumps;
    jumped = true;
    g_jumpTail.store(k + 1, std::memory_order_release);
  }
  pos -= WaveDev.LoopDeviceOffset;
  if (t.wType != TIME_BYTES) return;
  int32_t sampled = 0, stamp = 0;
  GetAudioPositionData(&sampled, &stamp);
  int32_t m = DeviceBytesToMs(pos);
  if (WaveDev.LatencyAdjustMs != 0) m += static_cast<int32_t>(std::lround(WaveDev.LatencyAdjustMs));
  // The device plays in wall time; at another playback speed a device
  // millisecond holds SpeedRatio milliseconds of the song.
  const double speed = !WaveDev.WaveFilePlayMode.load() && AudioMod.SpeedRatio > 0 ? AudioMod.SpeedRatio : 1.0;
  const auto songMs = [speed](int64_t deviceMs) {
    return static_cast<int32_t>(WaveDev.StreamStartMs + (speed == 1.0 ? deviceMs : std::llround(deviceMs * speed)));
  };
  int32_t tick;
  if (WaveDev.UseDMAPosition && WaveDev.DMABufferMs > 0) {
    int64_t heard = static_cast<int64_t>(m) - WaveDev.DMAOutputLatencyMs - Ini.AudioOffsetMs;
    const int slot = std::clamp(WaveDev.DMAFormatSlot, 1, 18) - 1;
    if (stamp > 0 && sampled == static_cast<int32_t>(pos) && ConfigVars.ConfigSlots18[static_cast<size_t>(slot)].DmaSize > 0)
      heard += static_cast<int32_t>(timeGetTime() - static_cast<uint32_t>(stamp));
    tick = PlaybackMsToTicks(songMs(heard), !jumped);
  } else {
    tick = PlaybackMsToTicks(songMs(static_cast<int64_t>(m) - WaveDev.DMAInputLatencyMs - Ini.AudioOffsetMs), true);
  }
  // The engine jumps back on its own clock when it reaches a section end.
  if (Song.TimeVars->Looped.exchange(false)) ++g_engineJumps;
  // Ahead of the device (its jump not heard yet): the engine keeps its own
  // clock until the device plays the jump.
  if (g_engineJumps > g_deviceJumps) return;
  const bool wasActive = Song.Switches->EngineActive.exchange(false);
  // A jump the engine made between the test above and the switch-off still counts.
  if (Song.TimeVars->Looped.exchange(false)) {
    ++g_engineJumps;
    Song.Switches->EngineActive.store(wasActive);
    return;
  }
  if (g_engineJumps < g_deviceJumps) {
    // The device has played a jump the engine has not made: it gets a
    // moment to make it itself, then the MIDI moves to the section start.
    if (DeviceBytesToMs(pos) < kEngineJumpGraceMs) {
      Song.Switches->EngineActive.store(wasActive);
      return;
    }
    Song.TimeVars->CurrentTick.store(g_lastJumpTick);
    SendNoteOffs(true);
    DLLChaseTime(g_lastJumpTick);
    DLLChaseTempo(g_lastJumpTick);
    g_engineJumps = g_deviceJumps;
  }
  Song.TimeVars->CurrentTick.store(tick);
  CalcSongStart(tick);
  Song.Switches->EngineActive.store(wasActive);
}

}  // namespace

void WaveOutDone(HWAVEOUT device, WAVEHDR* header) {
  g_completionsRunning.fetch_add(1, std::memory_order_acq_rel);
  struct TLeave {
    ~TLeave() { g_completionsRunning.fetch_sub(1, std::memory_order_release); }
  } leave;
  int port = header ? static_cast<int>(header->dwUser) : 1;
  const bool portNumbered = port >= 1 && port <= kAudioPorts;
  if (!portNumbered) port = 1;
  auto& pending = WaveDev.OutputBuffersPending[static_cast<size_t>(port - 1)];
  uint16_t p = pending.load();
  while (p > 0 && !pending.compare_exchange_weak(p, static_cast<uint16_t>(p - 1))) {
  }
  if (header) {
    // The output meter shows the played blocks of the current track's port.
    if (port == LevelQueueVars.OutputMeterPort.load(std::memory_order_relaxed) && header->dwBufferLength > 0 && header->lpData)
      LevelQueueVars.OutputLevelQueue.Push(BlockPeaks(header->lpData, header->dwBufferLength, IOBits, AudioClock.AudioChannels));
    waveOutUnprepareHeader(device, header, kWaveHeaderSize);
    if (portNumbered) FreeWaveBlock(header);
    else delete header;
  }
  const int last = LastOutputPort();
  const bool stopping = WaveDev.StoppingAudio.load() != 0;
  if (WaveDev.PlayBytesRemaining.load() > 0 && port == last && !stopping) {
    // In small-block mode one device buffer carries eight produced blocks.
    const int fills = WaveDev.MMEHalfBlockBytes < 4096 ? 8 : 1;
    for (int i = 0; i < fills && WaveDev.PlayBytesRemaining.load() > 0; ++i) FillNextWaveOutBlock();
    if (WaveDev.PlayBytesRemaining.load() > 0 && pending.load() < WaveDev.PrimeBufferCount && WaveDev.StoppingAudio.load() == 0)
      FillNextWaveOutBlock();
  }
  if (WaveDev.AudioRecording.load() && WaveDev.PlayBytesRemaining.load() == 0 && port == last && !stopping &&
      pending.load() < WaveDev.PrimeBufferCount) {
    QueueSilentBlocks();
    for (int k = 0; k < AudioMod.AudioOutputPortCount && k < kAudioPorts; ++k) ++WaveDev.OutputBuffersPending[static_cast<size_t>(k)];
    if (pending.load() < WaveDev.PrimeBufferCount) {
      QueueSilentBlocks();
      for (int k = 0; k < AudioMod.AudioOutputPortCount && k < kAudioPorts; ++k) ++WaveDev.OutputBuffersPending[static_cast<size_t>(k)];
    }
  }
  if (pending.load() == 0 && WaveDev.PlayBytesRemaining.load() == 0) {
    if (!WaveDev.AudioRecording.load()) {
      // While stopping, StopAudioOutput closes the device itself; clearing
      // the handle here would leave the device open for good.
      if (!stopping) {
        const HWAVEOUT h = WaveDev.WaveOutHandles[static_cast<size_t>(port - 1)].exchange(0);
        if (h) CloseWaveOutOnMainThread(h);
      }
    }
    ClosePlayFile();
    // Played out: the engine ends the song once its own events are done.
    WaveDev.AudioOutputActive.store(false);
    if (Song.TrackVars) SetAudioPlayingFlag(*Song.TrackVars, false);
  }
  // Across repeats and loops played at another speed the MIDI keeps its own
  // clock: the resamplers' stream holds no jump positions.
  if (port == 1 && WaveDev.PlayBytesRemaining.load() > 0 && !WaveDev.AudioRecording.load() && WaveDev.StreamStartMs >= 0 && Song.Switches &&
      Song.TimeVars && Song.Switches->ClockRunning.load() && Song.Switches->SyncMode.load() == 1 &&
      (AudioPlay.PlaybackRepeats.empty() || !ResamplingNeeded()))
    FollowOutputClock();
  if (Song.Switches && !InCountDown() && Song.Switches->EngineActive.load() && Song.Switches->ClockRunning.load() &&
      WaveDev.StreamStartMs == -1)
    WaveDev.StreamStartMs = OutputClockOffsetMs();
}

void NoteDeviceJump(int64_t devicePos, int32_t sectionMs, int32_t sectionTick) {
  const uint32_t head = g_jumpHead.load(std::memory_order_relaxed);
  // A full queue (the device far behind) drops the jump: the MIDI then keeps
  // its own clock across it.
  if (head - g_jumpTail.load(std::memory_order_acquire) >= kJumpSlots) return;
  g_jumps[head % kJumpSlots] = {devicePos, sectionMs, sectionTick};
  g_jumpHead.store(head + 1, std::memory_order_release);
}

void ClearDeviceJumps() {
  g_jumpTail.store(g_jumpHead.load());
  g_deviceJumps = g_engineJumps = 0;
  WaveDev.LoopDeviceOffset = 0;
  if (Song.TimeVars) Song.TimeVars->Looped.store(false);
}

void ClosePlayFile() {
  if (!OnAudioThread())
    for (int i = 0; i < 2000 && WaveDev.FillsInProgress.load() > 0; ++i) PumpWaveOutDone();
  if (std::FILE* f = WaveDev.PlayFile.exchange(nullptr)) std::fclose(f);
}

void ShowWaveOutError(uint32_t code) {
  std::string text;
  if (code == MMSYSERR_ALLOCATED) {
    text = PS(1263) + "\r\r" + PS(1264) + "\r\r" + PS(1265);
  } else {
    char reason[129] = {};
    waveOutGetErrorText(code, reason, sizeof reason);
    text = reason;
  }
  text += "\r\r(" + PS(1228) + std::to_string(code) + ")";
  if (text.size() > 399) text.resize(399);
  ShowErrorBox(text, PS(1004));
}

void StopAudioOutput() {
  ClosePendingWaveOuts();
  WaveDev.StoppingAudio.store(1);
  g_stopInProgress.store(true);
  const int ports = std::clamp(AudioMod.AudioOutputPortCount.load(), 1, kAudioPorts);
  for (int k = 0; k < ports; ++k) {
    const HWAVEOUT h = WaveDev.WaveOutHandles[static_cast<size_t>(k)].load();
    if (!h) continue;
    WaveDev.PlayBytesRemaining.store(0);
    if (AudioThread) {
      PendingWaveOutReset.store(h);
      // The thread takes the request at its next turn; wait until it has.
      for (int i = 0; i < 2000 && PendingWaveOutReset.load() != 0; ++i) PumpWaveOutDone();
    } else {
      waveOutReset(h);
    }
    WaveDev.AudioOutputActive.store(false);
    const uint32_t start = timeGetTime();
    while (WaveDev.OutputBuffersPending[static_cast<size_t>(k)].load() >= 1 && timeGetTime() - start < 2000 &&
           !WaveDev.DiskTestRunning)
      PumpWaveOutDone();
    if (WaveDev.OutputBuffersPending[static_cast<size_t>(k)].load() >= 1 && !WaveDev.DiskTestRunning) ShowFlashMessage(10000, PS(1959));
  }
  // All sixteen handles: a port beyond the eighth must not stay open.
  bool anyOpen = false;
  for (auto& h : WaveDev.WaveOutHandles) anyOpen = anyOpen || h.load() != 0;
  if (anyOpen) {
    for (auto& slot : WaveDev.WaveOutHandles) {
      const HWAVEOUT h = slot.exchange(0);
      if (!h) continue;
      if (!AudioThread || WaveDev.DiskTestRunning) waveOutReset(h);
      if (waveOutClose(h) == WAVERR_STILLPLAYING) {
        waveOutReset(h);
        waveOutClose(h);
      }
    }
  }
  ClosePlayFile();
  ClosePendingWaveOuts();
  // A completion the audio thread is still handling has finished with the
  // stream's format before the stop returns.
  if (AudioThread && !OnAudioThread())
    for (int i = 0; i < 2000 && g_completionsRunning.load(std::memory_order_acquire) > 0; ++i) PumpWaveOutDone();
  if (DriverIsAsio() && !AsioAlwaysOn()) StopAsio();
  FreeSmallBlockQueue();
  g_stopInProgress.store(false);
}

int32_t SongMsLessDeviceMs(int64_t deviceBytes) {
  return static_cast<int32_t>(
      std::max<int64_t>(0, EngineTicksToMs(Song.TimeVars->CurrentTick.load()) - DeviceBytesToMs(deviceBytes)));
}

}  // namespace vx
