// A whole harmony render, file to file: 60 s of sung-like 44.1 kHz input and
// four MIDI-steered voices written as separate files, with the choir off (4
// files) and large (16 voice copies, 16 files). "x_realtime" is how many
// times faster than real time the render runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harmony/harmony_engine.h"
#include "tests/harmony/harmony_files.h"
#include "tests/harmony/pitch_front_end.h"
#include "tests/support/test_home.h"

namespace {

constexpr double kSeconds = 60.0;

// Built on the first call, which Render makes ahead of its timing loop, so writing the input files
// is not measured. Both benchmarks then reuse the folder.
const std::string& Folder() {
  static const std::string dir = [] {
    const std::string d = vx::test::MakeTempDir("render-bench");
    std::vector<double> sung(static_cast<size_t>(kSeconds * 44100));
    const double notes[] = {196, 220, 247, 262, 294, 330, 294, 262};
    // 22,050 samples are half a second, so the eight notes repeat every 4 s.
    for (size_t n = 0; n < sung.size(); ++n) sung[n] = vx::test::VoiceSample(notes[(n / 22050) % 8], n, 0.3, 40);
    vx::test::WriteWav(d + "in.wav", 1, 44100, 16, sung);
    std::vector<std::vector<vx::test::TMidiNote>> voices(4);
    const int offsets[4] = {-5, 4, 7, 12};
    // 120 notes of 500 ms fill the 60 s and change together with the sung notes. Keys are 55 to 62
    // plus the voice's offset, so the first voice runs from 50 to 57 and the last from 67 to 74.
    for (int v = 0; v < 4; ++v)
      for (int k = 0; k < 120; ++k) voices[v].push_back({k * 500.0, 500.0, 55 + (k % 8) + offsets[v]});
    vx::test::WriteFileBytes(d + "voices.mid", vx::test::VoiceTracksMidiFile(voices));
    return d;
  }();
  return dir;
}

void Render(benchmark::State& state, int choir) {
  const std::string& d = Folder();
  vx::THarmonyEngineArgs a;
  a.InputPath = d + "in.wav";
  a.MidiPath = d + "voices.mid";
  a.OutputPath = d + "Harmony # .WAV";
  a.Separate = true;
  a.NumVoices = 4;
  // Voices count from 0 here but take tracks 1 to 4.
  for (int i = 0; i < 4; ++i) a.VoiceTracks[i] = i + 1;
  for (auto _ : state) {
    if (!vx::PrepareHarmonyRun(a)) state.SkipWithError("set-up failed");
    // Set after PrepareHarmonyRun on every pass, so nothing the set-up does to Settings can
    // replace the choir mode under test.
    vx::HarmonyEngine.Settings.ChoirMode = choir;
    vx::THarmonyRenderResult r;
    if (!vx::ProcessFileToFile(r, false)) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(r.Peak);
  }
  // With wall-clock timing, two passes are 120 s of audio; finishing them in 6 s would show as 20.
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_RenderFourVoicesMinute(benchmark::State& state) { Render(state, 0); }
void BM_RenderLargeChoirMinute(benchmark::State& state) { Render(state, 3); }

BENCHMARK(BM_RenderFourVoicesMinute)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RenderLargeChoirMinute)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
