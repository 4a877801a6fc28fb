// The chord detection program's work on a 3-minute song: decoding the WAV,
// the analysis (spectra, tempo, beats, chords, key) and the results written,
// on one core. Target: under 10 s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "chords/chordscope/chordscope_files.h"
#include "chords/chordscope/chordscope_run.h"
#include "tests/support/chord_progression_song.h"
#include "tests/support/test_home.h"

namespace {

namespace cs = vx::chordscope;

const std::string& Folder() {
  static const std::string folder = [] {
    const std::string f = vx::test::MakeTempDir("chordscope_bench");
    vx::test::RenderProgression(f, "prog.wav", false);
    // Six times the 32-second progression: 3 minutes 12 seconds.
    std::system(("ffmpeg -v error -y -stream_loop 5 -i '" + f + "prog.wav' -c copy '" + f + "long.wav'").c_str());
    return f;
  }();
  return folder;
}

void AnalyseThreeMinutes(benchmark::State& state) {
  const std::string folder = Folder();
  for (auto _ : state) {
    state.PauseTiming();
    cs::TRecord p(cs::kProjectSize);
    p.SetInt(cs::kKindAt, 2);
    p.SetShortString(cs::kAudioFileAt, folder + "long.wav");
    p.SetInt(cs::kNumeratorAt, 4);
    p.SetInt(cs::kDenominatorAt, 4);
    std::string error;
    cs::WriteRecordFile(folder + cs::kProjectFileName, p, error);
    state.ResumeTiming();
    if (cs::RunChordDetection(folder, error) != cs::kRunOk) state.SkipWithError(error.c_str());
  }
}

BENCHMARK(AnalyseThreeMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
