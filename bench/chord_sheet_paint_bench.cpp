// The chord sheet of a 400-bar song with a chord on every beat, 60 part
// markers (a section every 6 or 7 bars) and new lines per section, at 8 bars
// per line: a full paint of a 1600 x 1000 sheet, and one step of following
// the song position during playback (the playback highlight moving on one
// beat). Run on one core, e.g. taskset -c 0 build/chord_sheet_paint_bench.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "chords/ui/chords_view.h"
#include "settings/main_options.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/meter_map.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"

namespace {

using namespace vx;

constexpr int kBars = 400;

void BuildSong() {
  AllocateSharedRecords();
  InitTempoMap();
  InitMeterMap();
  SetMainOptionsDefaults(MainOptions);
  MainOptions.SetInt32(MainOpt::ChordsBarsPerLine, 8);
  MainOptions.SetBool(MainOpt::ChordsNewLinePerSection, true);
  MainOptions.SetSmallInt(MainOpt::ChordsSectionSpace, 6);
  ClearSongChordArrays();
  ClearBarChanges();
  const char* names[] = {"Cm7", "F7", "BbMaj7", "Eb6", "Am7b5", "D7b9", "Gm", "C13#11"};
  for (int slot = 0; slot < kBars * 4; ++slot) {
    uint16_t a = 0, b = 0;
    ParseChordText(names[slot % 8], a, b);
    SongChords[slot] = a;
  }
  for (int m = 0; m < 60; ++m) PartMarkers[1 + m * 13 / 2] = static_cast<uint8_t>(1 + m % 2);
  UpdateLastChordSlot();
  UpdateLastPartMarkerBar(kPartMarkerCount - 1);
  SetBarSectionLetter(9, 1);
  Song.TimeVars->EndTick = MeasureToTick(kBars + 1);
  Song.TimeVars->CurrentTick = 0;
}

struct TBench {
  TBench() : image(1600, 1000, QImage::Format_RGB32) {
    BuildSong();
    view.resize(1600, 1000);
  }
  QImage image;
  TChordsView view;
};

TBench& Bench() {
  static TBench b;
  return b;
}

void BM_FullPaint(benchmark::State& state) {
  TBench& b = Bench();
  for (auto _ : state) {
    QPainter p(&b.image);
    b.view.PaintToDC(p, b.image.size(), 29);
  }
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);

void BM_FollowPlaybackStep(benchmark::State& state) {
  TBench& b = Bench();
  Song.Switches->ClockRunning.store(true);
  const int32_t beat = TicksPerBeatAtTick(0);
  int32_t tick = 0;
  int64_t moves = 0;
  int32_t last = -1;
  for (auto _ : state) {
    tick = (tick + beat) % MeasureToTick(80);
    Song.TimeVars->CurrentTick.store(tick);
    PlayStartTick = tick;
    b.view.UpdateLocation();
    if (b.view.CurrentlyHighlightedPlaybackCell != last) ++moves;
    last = b.view.CurrentlyHighlightedPlaybackCell;
  }
  Song.Switches->ClockRunning.store(false);
  // How many steps moved the highlight to another bar (one in four at 4/4).
  state.counters["moves"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FollowPlaybackStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
