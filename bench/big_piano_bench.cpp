// The performance windows' hot paths: a full repaint of the big piano window
// at 1920 x 400 with ten octaves, every key lit, names and pitch-class colours
// on; the big clock's position text in each of its three formats (it runs on
// every position notification); and a rebuild of the tips file from a
// 10,000-line text file. Run on one core, e.g. taskset -c 0 build/big_piano_bench.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "settings/main_options.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "views/performance/big_piano_keys.h"
#include "views/performance/tips_file.h"
#include "views/performance/ui/big_clock_window.h"
#include "views/performance/ui/big_piano_window.h"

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
  MainOptions.SetByte(MainOpt::BigClockOpen, 1);
}

void BM_BigPianoFullRepaint(benchmark::State& state) {
  PrepareSong();
  MainOptions.SetByte(BigPianoOpt::AutoSetRange, 0);
  MainOptions.SetByte(BigPianoOpt::BigPianoLowestNote, 0);
  MainOptions.SetByte(BigPianoOpt::BigPianoOctaves, 10);
  MainOptions.SetByte(BigPianoOpt::BigPianoNoteNames, 1);
  MainOptions.SetByte(BigPianoOpt::BigPianoNoteColors, 1);
  MainOptions.SetByte(BigPianoOpt::ShowGuideNotes, 1);
  MainOptions.SetInt32(BigPianoOpt::BigPianoWidth, 1920);
  MainOptions.SetInt32(BigPianoOpt::BigPianoHeightOpt, 380);
  TBigPianoWindow w;
  w.resize(1920, 400);
  w.ReconfigureBigPianoWindows();
  w.BigPianoNoteOn.fill(1);
  QImage img(1920, 400, QImage::Format_RGB32);
  for (auto _ : state) {
    w.render(&img);
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_BigPianoFullRepaint)->Unit(benchmark::kMillisecond);

void BM_BigClockText(benchmark::State& state) {
  PrepareSong();
  MainOptions.SetByte(BigClockOpt::BigClockMode, static_cast<uint8_t>(state.range(0)));
  int32_t tick = 0;
  for (auto _ : state) {
    tick = (tick + 37) % 2000000;
    Song.TimeVars->CurrentTick.store(tick);
    benchmark::DoNotOptimize(TBigClockWindow::PositionText());
  }
}
BENCHMARK(BM_BigClockText)->Arg(1)->Arg(2)->Arg(3)->ArgName("format")->Unit(benchmark::kMicrosecond);

void BM_TipsRebuild10000Lines(benchmark::State& state) {
  const std::string dir = TempFolderPath() + "tips_bench/";
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir + "VXW.TIP", std::ios::binary);
    for (int i = 0; i < 10000; ++i)
      out << "  Tip number " << i << ": press the key that does the thing you want, and then a few more words.\n";
  }
  std::string error;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(dir + "VXW.TPB");
    state.ResumeTiming();
    if (RebuildTipsIfNewer(dir, "VXW.TPB", error) != TTipsRebuild::Rebuilt) state.SkipWithError(error.c_str());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TipsRebuild10000Lines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
