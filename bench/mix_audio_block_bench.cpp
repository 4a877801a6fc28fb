// The block mix of 48 stereo audio tracks (96 mono halves) at 44.1 kHz in
// 256-frame blocks, reading the regions from files in the page cache, and
// taking them from the preload rings the JACK driver's callback consumes
// (the refill, a main-thread job, is left out of the timing). The
// "x_realtime" counter is seconds of audio mixed per second of one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/base/audio_module.h"
#include "audioengine/audio_playback.h"
#include "audioengine/preload_ring.h"
#include "audioengine/wave_devices.h"
#include "bench/bench_temp_folder.h"
#include "settings/ini_variables.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"

namespace {

using namespace vx;

constexpr int kSeconds = 6;
constexpr int kFrames = 256;

std::string MakeRegionFile(const std::string& dir, int slot) {
  const std::string path = dir + "/t" + std::to_string(slot) + ".wav";
  std::vector<int16_t> data(size_t(44100) * kSeconds);
  for (size_t i = 0; i < data.size(); ++i) data[i] = int16_t((i * (slot + 7)) % 16000 - 8000);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const uint32_t bytes = uint32_t(data.size() * 2);
  const auto le = [f](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) std::fputc(int((v >> (8 * i)) & 0xFF), f);
  };
  std::fputs("RIFF", f);
  le(36 + bytes, 4);
  std::fputs("WAVEfmt ", f);
  le(16, 4); le(1, 2); le(1, 2); le(44100, 4); le(88200, 4); le(2, 2); le(16, 2);
  std::fputs("data", f);
  le(bytes, 4);
  std::fwrite(data.data(), 1, bytes, f);
  std::fclose(f);
  return path;
}

void SetUpSong() {
  static bool done = false;
  if (done) return;
  done = true;
  AllocateSharedRecords();
  InitTempoMap();
  ChaseTempoToTick(0);
  ResetAudioModule();
  ResetEventLists();
  InitMixerTable();
  std::string dir = vx::bench::BenchTempFolder("vxw-mixbench");
  dir.pop_back();
  for (int t = 1; t <= 48; ++t) {
    Song.TrackVars->TrackType[t] = Song.TrackVars->TrackType[t + 48] = 3;
    Song.TrackVars->Port[t] = 1;
    Song.MixerTable.Volume[t] = 100;
    Song.MixerTable.Pan[t] = static_cast<uint8_t>(t * 2);
    for (int slot : {t, t + 48}) {
      Song.TrackVars->PlayState[slot] = 2;
      const std::string path = MakeRegionFile(dir, slot);
      TWaveEvent* w = NewWaveEvent();
      w->TempFileName = path;
      w->FileDataOffset = 44;
      w->WaveDataSize = 44100 * 2 * kSeconds;
      w->FileSize = w->WaveDataSize + 44;
      SetEventPayload(InsertEvent(slot, 126, 0, 0, 0, 0, false), w);
    }
  }
}

void BM_MixAudioBlock48StereoTracks(benchmark::State& state) {
  SetUpSong();
  AudioMod.AudioOutputPortCount.store(1);
  WaveDev.CurrentBlockFileBytes = kFrames * 2;
  Ini.TrackBufferBytes = static_cast<int32_t>(state.range(0));
  PrepareSongMix(0);
  const int64_t end = int64_t(44100) * 2 * (kSeconds - 1);
  for (auto _ : state) {
    if (AudioPlay.MixPos >= end) {
      state.PauseTiming();
      StopAudioPlayback();
      PrepareSongMix(0);
      state.ResumeTiming();
    }
    MixAudioBlock(0, kFrames * 2, false, true);
    benchmark::DoNotOptimize(OutputPortBuffer(1));
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(kFrames) / 44100.0 * double(state.iterations()), benchmark::Counter::kIsRate);
  StopAudioPlayback();
  WaveDev.CurrentBlockFileBytes = 0;
}
// Read-ahead buffer of the default 64 KiB, and none (a read per block).
BENCHMARK(BM_MixAudioBlock48StereoTracks)->Arg(65536)->Arg(0)->Unit(benchmark::kMicrosecond);

// The driver's side of the preload path: one 256-frame slot of every track
// per pass, rings sized for a 1,000 ms preload (160 slots read 16 at a time).
void BM_MixAudioBlock48StereoTracksFromPreloadRing(benchmark::State& state) {
  SetUpSong();
  AudioMod.AudioOutputPortCount.store(1);
  WaveDev.CurrentBlockFileBytes = kFrames * 2;
  Ini.TrackBufferBytes = 65536;
  const TPreloadSizing z = ComputePreloadSizing(kFrames, 44100, 1000, false, 1, 2);
  const auto start = [&z] {
    EndPreloadPlayback();
    StopAudioPlayback();
    return PrepareSongMix(0) && PreparePreloadRings(z);
  };
  if (!start()) {
    state.SkipWithError("the preload rings could not be prepared");
    return;
  }
  for (auto _ : state) {
    if (PreloadVars.PreloadBuffers.NumFilledPreloadBuffers.load() <= z.BufferMultiple) {
      state.PauseTiming();
      PossiblyAddToPreloadBuf();
      if (PreloadVars.PreloadBuffers.NumFilledPreloadBuffers.load() == 0 && !start()) {
        state.SkipWithError("the preload rings could not be prepared");
        break;
      }
      state.ResumeTiming();
    }
    if (PossiblyGetMergedPreloadBuf(kFrames)) {
      benchmark::DoNotOptimize(PreloadPortFloats(1));
      ReleaseMergedPreloadBuf();
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(kFrames) / 44100.0 * double(state.iterations()), benchmark::Counter::kIsRate);
  EndPreloadPlayback();
  StopAudioPlayback();
  WaveDev.CurrentBlockFileBytes = 0;
}
BENCHMARK(BM_MixAudioBlock48StereoTracksFromPreloadRing)->Unit(benchmark::kMicrosecond);

}  // namespace
