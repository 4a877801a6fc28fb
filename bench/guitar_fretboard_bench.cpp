// The guitar fretboard's hot paths: a full repaint at the view's first size
// (630 x 225) and a large one (1,600 x 400) with every string sounding, and
// DrawAGuitarNote for 1,000 dense chord note pairs (on, then off) as the
// engine's note records drive it during playback. Run on one core, e.g.
// taskset -c 0 build/guitar_fretboard_bench.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "settings/song_settings.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "views/performance/ui/guitar_view.h"

namespace {

using namespace vx;

void PrepareSong() {
  static bool done = false;
  if (done) return;
  done = true;
  AllocateSharedRecords();
  InitTempoMap();
  InitMeterMap();
  Song.TempoVars->PPQ = 480;
}

void BM_FretboardRepaint(benchmark::State& state) {
  PrepareSong();
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  SongSettings.SetInt32(6404, width - 81);
  SongSettings.SetInt32(6400, height - 61);
  TGuitarView view;
  view.resize(width, height);
  view.GuitarWindow->ReconfigureGuitarWindows();
  for (int s = 1; s <= 6; ++s)
    for (int f = 0; f < 25; f += 3) view.GuitarWindow->DrawAGuitarNote(10 + s, 40 + 5 * (6 - s) + f, nullptr, 100);
  QImage img(view.GuitarWindow->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    view.GuitarWindow->render(&img);
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_FretboardRepaint)->Args({630, 225})->Args({1600, 400})->Unit(benchmark::kMicrosecond);

// 1,000 two-note chords on free channels (every string that reaches them)
// and on string channels, drawn and erased.
void BM_DrawAGuitarNotePairs(benchmark::State& state) {
  PrepareSong();
  TGuitarView view;
  TGuitarWindow* g = view.GuitarWindow;
  const bool free = state.range(0) == 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      const int low = 40 + i % 30, high = low + 7;
      g->DrawAGuitarNote(free ? 1 : 16, low, nullptr, 100);
      g->DrawAGuitarNote(free ? 1 : 14, high, nullptr, 100);
      g->DrawAGuitarNote(free ? 1 : 16, low, nullptr, 0);
      g->DrawAGuitarNote(free ? 1 : 14, high, nullptr, 0);
    }
    benchmark::DoNotOptimize(g->ShownCount());
  }
}
BENCHMARK(BM_DrawAGuitarNotePairs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
