// Pitch analysis of a minute of a sung-like 44.1 kHz signal, as the harmony
// engine runs it: input filters, pitch detector and precise refinement.
// The "x_realtime" counter is how many times faster than real time it runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tests/harmony/pitch_front_end.h"

namespace {

constexpr double kSeconds = 60.0;

// Notes of half a second across the voice range with vibrato, a short breath
// of noise between phrases.
const std::vector<double>& VoiceLikeSignal() {
  static const std::vector<double> signal = [] {
    const int64_t total = static_cast<int64_t>(kSeconds * 44100);
    std::vector<double> s(total);
    const double notes[] = {110, 147, 196, 220, 262, 330, 392, 440, 523, 349, 294, 165};
    uint32_t seed = 1;
    for (int64_t n = 0; n < total; ++n) {
      const int64_t noteIndex = n / 22050;
      if (noteIndex % 8 == 7) {
        seed = seed * 1664525u + 1013904223u;
        s[n] = 0.02 * ((seed >> 8) / 8388608.0 - 1.0);
      } else {
        s[n] = vx::test::VoiceSample(notes[noteIndex % 12], n, 0.3, 40);
      }
    }
    return s;
  }();
  return signal;
}

void BM_PitchAnalysisMinute(benchmark::State& state) {
  const std::vector<double>& signal = VoiceLikeSignal();
  const int64_t blocks = static_cast<int64_t>(signal.size()) / 32;
  for (auto _ : state) {
    vx::test::PitchFrontEnd fe;
    double sum = 0;
    for (int64_t b = 0; b < blocks; ++b) {
      for (int i = 0; i < 32; ++i) fe.input[i] = signal[b * 32 + i];
      if (fe.Process() != 0) state.SkipWithError("analysis failed");
      sum += fe.refinedMs;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_PitchAnalysisMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
