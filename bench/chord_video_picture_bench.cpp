// One picture of the chord sheet video as the export makes it: the sheet drawn
// at a bar's start at 1280 x 720 with the title band, then written as the BMP
// `vidmo` reads. The song has 200 bars with a chord on every beat and a
// section every 6 or 7 bars; each iteration takes the next bar, so the sheet
// scrolls as it does through a render. Run on one core, e.g.
// taskset -c 0 build/chord_video_picture_bench.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <filesystem>
#include <unistd.h>

#include "chords/ui/chords_view.h"
#include "chords/vidmo/vidmo_run.h"
#include "mainwindow/ui/main_form_chord_video.h"
#include "settings/main_options.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"

namespace {

using namespace vx;

constexpr int kBars = 200;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

void BuildSong() {
  AllocateSharedRecords();
  InitTempoMap();
  InitMeterMap();
  SetMainOptionsDefaults(MainOptions);
  MainOptions.SetBool(MainOpt::ChordsNewLinePerSection, true);
  ClearSongChordArrays();
  ClearBarChanges();
  const char* names[] = {"Cm7", "F7", "BbMaj7", "Eb6", "Am7b5", "D7b9", "Gm", "C13#11"};
  for (int slot = 0; slot < kBars * 4; ++slot) {
    uint16_t a = 0, b = 0;
    ParseChordText(names[slot % 8], a, b);
    SongChords[slot] = a;
  }
  for (int m = 0; m < 30; ++m) PartMarkers[1 + m * 13 / 2] = static_cast<uint8_t>(1 + m % 2);
  UpdateLastChordSlot();
  UpdateLastPartMarkerBar(kPartMarkerCount - 1);
  Song.TimeVars->EndTick = MeasureToTick(kBars + 1);
  Song.TimeVars->CurrentTick = 0;
}

void BM_VideoPictureDrawnAndSaved(benchmark::State& state) {
  BuildSong();
  TChordsView view;  // the sheet the export draws from
  view.resize(kWidth, kHeight);
  const std::string file =
      (std::filesystem::temp_directory_path() / ("chord_video_bench_" + std::to_string(getpid()) + ".bmp")).string();
  int32_t bar = 0;
  for (auto _ : state) {
    bar = bar % kBars + 1;
    const QImage img = ChordSheetVideoPicture(bar, kWidth, kHeight, "Brassed Up");
    if (!vidmo::WriteBmp(file, kWidth, kHeight, img.constBits())) {
      state.SkipWithError("the picture cannot be written");
      break;
    }
  }
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file, ec));
  std::filesystem::remove(file, ec);
}
BENCHMARK(BM_VideoPictureDrawnAndSaved)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
