// The wave-out completion handler as the main thread runs it with the audio
// thread off: a 256-frame stereo 16-bit block at 48 kHz comes back, is
// counted, metered, unprepared and freed. The "percent_of_block" counter is
// the handler's wall time as a percentage of the block's 5.33 ms (the block
// mix that may follow is measured by mix_audio_block_bench).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "audio/base/audio_module.h"
#include "audioengine/audio_engine_install.h"
#include "audioengine/audio_thread.h"
#include "audioengine/level_queue.h"
#include "audioengine/wave_devices.h"
#include "platform/devices/audio.h"
#include "platform/messages.h"

namespace {

using namespace vx;

constexpr int kFrames = 256;
constexpr double kRate = 48000.0;

void BM_WaveOutDoneOnTheMainThread(benchmark::State& state) {
  setenv("VXW_AUDIO", "null", 1);
  SetMessageThreadToCurrent();
  AudioRescanDevices();
  InstallAudioEngine();
  SetAudioThreadMode(0);
  ResetAudioModule();
  AudioMod.AudioOutputPortCount = 1;
  WaveDev.PlayBytesRemaining.store(0);
  const WAVEFORMATEX f = MakePcmFormat(2, 48000, 16);
  HWAVEOUT h = 0;
  if (waveOutOpen(&h, 0, &f, AudioCallbackTarget(), 0, AudioCallbackFlags()) != MMSYSERR_NOERROR) {
    state.SkipWithError("no null wave-out device");
    return;
  }
  WaveDev.WaveOutHandles[0].store(h);
  TLevelEntry drop;
  double handlerNs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WAVEHDR* hdr = NewWaveBlock(kFrames * 4);
    for (int i = 0; i < kFrames * 2; ++i) reinterpret_cast<int16_t*>(hdr->lpData)[i] = static_cast<int16_t>(i * 97);
    hdr->dwUser = 1;
    waveOutPrepareHeader(h, hdr, kWaveHeaderSize);
    WaveDev.OutputBuffersPending[0].store(8);  // more to come: the device stays open
    while (LevelQueueVars.OutputLevelQueue.Pop(drop)) {
    }
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    HandleAudioThreadMessage({MM_WOM_DONE, h, reinterpret_cast<intptr_t>(hdr)});
    handlerNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  const double blockNs = kFrames / kRate * 1e9;
  state.counters["percent_of_block"] = handlerNs / static_cast<double>(state.iterations()) / blockNs * 100.0;
  WaveDev.WaveOutHandles[0].store(0);
  waveOutReset(h);
  RunMainThreadCompletions();
  waveOutClose(h);
  SetAudioThreadMode(1);
  ShutdownAudioEngine();
}
BENCHMARK(BM_WaveOutDoneOnTheMainThread)->Unit(benchmark::kMicrosecond);

}  // namespace
