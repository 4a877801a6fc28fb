// The audio edit window on a 10-minute stereo 24-bit track, offscreen, 1280
// by 720: a full repaint (as every mouse move of a drag does) at horizontal
// zoom 32 (drawn from the overviews) and -14 (one sample a pixel, read from
// the wave files), with a From/Thru highlight and the time marker on screen.
// Run on one core, e.g. taskset -c 0 build/audio_edit_paint_bench.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audiowork/editing/ui/audio_edit_window.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"

namespace {

using namespace vx;

constexpr int kSongSeconds = 600;
std::string g_dir;  // the wave files, removed at the end

// A 24-bit mono WAV of the song's length; the audio is a sparse run of zero bytes.
std::string MakeWaveFile(const std::string& path, int32_t dataBytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  auto le = [f](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) std::fputc(int((v >> (8 * i)) & 0xFF), f);
  };
  std::fwrite("RIFF", 1, 4, f);
  le(36 + dataBytes, 4);
  std::fwrite("WAVEfmt ", 1, 8, f);
  le(16, 4), le(1, 2), le(1, 2), le(44100, 4), le(44100 * 3, 4), le(3, 2), le(24, 2);
  std::fwrite("data", 1, 4, f);
  le(dataBytes, 4);
  std::fclose(f);
  std::filesystem::resize_file(path, 44 + static_cast<uintmax_t>(dataBytes));
  return path;
}

struct TBench {
  TBench() {
    AllocateSharedRecords();
    InitTempoMap();
    InitMeterMap();
    ResetAudioModule();
    ResetEventLists();
    SetSongAudioFormat(44100, 24);
    ChaseTempoToTick(0);
    const std::string dir = std::filesystem::temp_directory_path().string() + "/vx_audio_edit_bench_" +
                            std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    g_dir = dir;
    Song.TrackVars->TrackType[1] = Song.TrackVars->TrackType[49] = 3;
    Song.TrackVars->CurrentTrack = 1;
    uint32_t seed = 12345;
    for (int slot : {1, 49}) {
      TWaveEvent* w = NewWaveEvent();
      w->WaveDataSize = kSongSeconds * 44100 * 3;
      w->FileDataOffset = 44;
      w->TempFileName = MakeWaveFile(dir + std::to_string(slot) + ".wav", w->WaveDataSize);
      w->FileSize = w->WaveDataSize + 44;
      w->OvuSize = kSongSeconds * 44100 / 256 + 1;
      auto* ovu = static_cast<uint8_t*>(std::malloc(w->OvuSize));
      for (int i = 0; i < w->OvuSize; ++i) ovu[i] = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
      w->OvuPtr = ovu;
      EvPntr e = InsertEvent(slot, kAudioEventType, 0, 0, 0, 0, false);
      SetEventPayload(e, w);
    }
    Song.TimeVars->EndTick = Song.TimeVars->AudioEndTick = kSongSeconds * 240;
    FromValue = 240 * 61;
    ThruValue = 240 * 62;
    Song.TimeVars->CurrentTick = 240 * 61;
    win = std::make_unique<TAudioEditWindow>(1);
    win->resize(1280, 720);
    win->show();
    QApplication::processEvents();
  }
  void Zoom(int level) {
    win->ZoomOutLevel = static_cast<int8_t>(level);
    win->CalcWindowSizes();
    win->ScreenFrom = 240 * 60;
    win->CalcThruValues();
    win->Now = 240 * 61;
  }
  std::unique_ptr<TAudioEditWindow> win;
};

// Made on first use and destroyed in main, while the application still exists.
std::unique_ptr<TBench> g_bench;

TBench& Bench() {
  if (!g_bench) g_bench = std::make_unique<TBench>();
  return *g_bench;
}

void BM_FullRepaint(benchmark::State& state) {
  TBench& b = Bench();
  b.Zoom(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QImage img = b.win->RenderImage();
    benchmark::DoNotOptimize(img.bits());
  }
  state.counters["regions"] = b.win->AudioRectCount;
}
BENCHMARK(BM_FullRepaint)->Arg(32)->Arg(-14)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_bench.reset();
  std::error_code ec;
  if (!g_dir.empty()) std::filesystem::remove_all(g_dir, ec);
  return 0;
}
