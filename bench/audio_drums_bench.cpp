// Audio drums: planning a 500-bar song with part markers every 8 bars and a
// push every 4 bars, and rendering 100 bars of the shipped Rock style through
// the beat-map stretcher at 120 BPM (the style is recorded at 100), reported
// as a multiple of real time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editing/drums/styles/drum_plan.h"
#include "editing/drums/drum_runs.h"
#include "editing/drums/styles/drum_style.h"
#include "accompaniment/generator_options.h"
#include "audio/beatmap/beatmap_stretch.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/song_chords.h"
#include "vx_bench_paths.h"

namespace vx {
namespace {

// Measures drum planning alone, and then planning together with loading and stretching the style
// audio. Both cases call Ready first, which builds one song in the global records and loads the
// drum style; a success is remembered in g_ready, while a failure leaves it false and the next
// call tries again. The cases pass their settings through DrumPlanVars, which holds only a pointer
// to options living in the running function.
bool g_ready = false;

bool Ready() {
  if (g_ready) return true;
  if (!AllocateSharedRecords() || !InitTempoMap() || !InitMeterMap()) return false;
  Song.TempoVars->PPQ = 480;
  TempoHead->Tempo = 120;
  ChaseTempoToTick(0);
  ChaseMeterToTick(0);
  ClearSongChordArrays();
  for (int b = 1; b <= 500; ++b) {
    SongChords[size_t((b - 1) * 4)] = 1;
    // Bar 1 gets part 1, bar 9 gets 1 % 2 + 1 = 2, bar 17 part 1 again; the array counts bars from
    // 0.
    if (b % 8 == 1) PartMarkers[size_t(b - 1)] = uint8_t((b / 8) % 2 + 1);
    // The comma keeps both assignments under the if: the push and a chord share the bar's third
    // slot, so bar 4 uses slot 14.
    if (b % 4 == 0) ChordMarks[size_t((b - 1) * 4 + 2)][cmPush] = 1, SongChords[size_t((b - 1) * 4 + 2)] = 1;
  }
  UpdateLastPartMarkerBar(kPartMarkerCount - 1);
  SetGenOptText(TGeneratorOption::DrumsFolder, std::string(VX_BUILD_DIR) + "/HN/Drums/");
  g_ready = ReadDrumStyleFile(ChooseDrumStyleFile("Rock", 120));
  return g_ready;
}

void BM_Plan500Bars(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("the shipped styles are not built");
  TAudioDrumOptions options;
  options.Enabled = true;
  DrumPlanVars.AudioDrumOptions = &options;
  SeedAudioDrumRandom(0);
  for (auto _ : state) {
    // Set again in each pass, so that every plan starts from the same bar counts.
    DrumPlanVars.DrumBarCount = 500;
    DrumPlanVars.LastPlannedBar = 498;
    PlanDrumBars(nullptr);
    benchmark::DoNotOptimize(DrumPlanVars.AudioDrumMeasures.data());
  }
  // options ends with this function, so the global pointer must not outlive it.
  DrumPlanVars.AudioDrumOptions = nullptr;
}
BENCHMARK(BM_Plan500Bars)->Unit(benchmark::kMillisecond);

void BM_Render100Bars(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("the shipped styles are not built");
  TAudioDrumOptions options;
  options.Enabled = true;
  DrumPlanVars.AudioDrumOptions = &options;
  std::vector<int16_t> out(8192 * 2);
  double seconds = 0;
  for (auto _ : state) {
    TBeatMapStretch b;
    b.UseElastiqueStretch = true;
    if (!b.ReadAndParseInWAVFile(DrumStyle.DrumStyleName, 0, 100, 480, 0, 1920, 0, true))
      return state.SkipWithError("the style audio does not load");
    // Seeded in every pass, not once as in BM_Plan500Bars, so each render starts its plan from the
    // same seed.
    SeedAudioDrumRandom(0);
    DrumPlanVars.DrumBarCount = 100;
    DrumPlanVars.LastPlannedBar = 98;
    PlanDrumBars(&b);
    LayDrumPlanIntoStretcher(b, 100);
    b.SetDestTempo(120);
    b.SetInitialDestTempo(120);
    b.CalcLenOfMeasureAryInSampsAtSrcTempo();
    b.CalcLenOfMeasureAryInSampsAtDestTempo();
    b.JumpToTick(0, 0, false);
    int64_t frames = 0;
    for (;;) {
      // The size is in bytes: 8192 frames of two 16-bit samples fill out exactly, and n / 4 turns
      // the returned bytes back into frames.
      const int n = b.GetStretchSamplesElastique(out.data(), 8192 * 4, true);
      if (n <= 0) break;
      frames += n / 4;
      // Ends the render at the song's length even if the stretcher still delivers: 100 bars of 2
      // seconds at 120 BPM are 8,820,000 frames.
      if (frames >= int64_t(100) * 2 * 44100) break;
    }
    seconds += double(frames) / 44100;
  }
  // As a rate, the seconds of audio made are divided by the measured time, which includes loading
  // and planning.
  state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  DrumPlanVars.AudioDrumOptions = nullptr;
}
BENCHMARK(BM_Render100Bars)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx
