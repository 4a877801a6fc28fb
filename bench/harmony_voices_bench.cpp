// Four harmony voices over a minute of sung-like 44.1 kHz input. The first
// benchmark runs the voices alone on a steady analysed pitch; the second adds
// the pitch analysis and the harmony logic in front of them, as a render does.
// The "x_realtime" counter is how many times faster than real time it runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "harmony/audio_subsystem.h"
#include "harmony/harmony_voice.h"
#include "tests/harmony/pitch_front_end.h"

namespace {

constexpr double kSeconds = 60.0;

// Both benchmarks fetch this before their loops, so generating the 2,646,000 samples is not timed.
const std::vector<double>& Signal() {
  static const std::vector<double> s = [] {
    std::vector<double> v(static_cast<size_t>(kSeconds * 44100));
    const double notes[] = {196, 220, 247, 262, 294, 330, 294, 262};
    for (size_t n = 0; n < v.size(); ++n) v[n] = vx::test::VoiceSample(notes[(n / 22050) % 8], n, 0.3, 40);
    return v;
  }();
  return s;
}

// Holds four voices together with every buffer and parameter they read or write. The voices keep
// addresses of these members, so an object must stay where it was built: a copy would leave its
// voices pointing into the original, and both destructors would free the same four.
struct Voices {
  vx::rpl_HarmonyVoice* voice[4];
  double input[32] = {}, output[4][32] = {};
  double periodMs = 4.5, targets[4] = {}, formant = 1, humanize = 0.2, detune = 0.3, spread = 0.2, transpose = 0,
         portamento = 10;
  int32_t voicing = 2, active[4] = {1, 1, 1, 1}, style = 1;
  Voices() {
    const double seeds[4] = {0.722, 0.322, 0.876, 0.732};
    for (int j = 0; j < 4; ++j) {
      // Input, pitch and style settings are shared by all four voices; target note, active flag,
      // output and seed are separate. Changing a member is therefore enough to steer the voices,
      // with no further setter call.
      vx::rpl_HarmonyVoice* v = voice[j] = vx::rpl_HarmonyVoiceNew();
      vx::rpl_HarmonyVoiceSetAudioInputPointer(v, input, 32);
      vx::rpl_HarmonyVoiceSetPitchPointer(v, &periodMs);
      vx::rpl_HarmonyVoiceSetVoicingPointer(v, &voicing);
      vx::rpl_HarmonyVoiceSetTargetNotePointer(v, &targets[j]);
      vx::rpl_HarmonyVoiceSetActivePointer(v, &active[j]);
      vx::rpl_HarmonyVoiceSetFormantPointer(v, &formant);
      vx::rpl_HarmonyVoiceSetHumanizePointer(v, &humanize);
      vx::rpl_HarmonyVoiceSetDetunePointer(v, &detune);
      vx::rpl_HarmonyVoiceSetTimingSpreadPointer(v, &spread);
      vx::rpl_HarmonyVoiceSetTranspositionPointer(v, &transpose);
      vx::rpl_HarmonyVoiceSetPortamentoPointer(v, &portamento);
      vx::rpl_HarmonyVoiceSetOutputPointer(v, output[j]);
      vx::rpl_HarmonyVoiceSetStylePointer(v, &style);
      // The seeds differ between the voices but are fixed, so every pass starts the same way.
      vx::rpl_HarmonyVoiceSetSeed(v, seeds[j]);
    }
  }
  ~Voices() {
    for (auto* v : voice) vx::rpl_HarmonyVoiceFree(v);
  }
  // Fill input, periodMs and targets first; the results are then in output, 32 samples per voice.
  void Process() {
    for (auto* v : voice) vx::rpl_HarmonyVoiceProcess(v);
  }
};

void BM_FourVoicesMinute(benchmark::State& state) {
  const std::vector<double>& signal = Signal();
  // Only whole blocks are run: 2,646,000 / 32 gives 82,687, and the last 16 samples are left out.
  const int64_t blocks = static_cast<int64_t>(signal.size()) / 32;
  for (auto _ : state) {
    // New voices for each pass, so none starts with the state the last one left; creating and
    // freeing them is timed too.
    Voices v;
    const double intervals[4] = {-5, 4, 7, 12};
    double sum = 0;
    for (int64_t b = 0; b < blocks; ++b) {
      const double freq = 196.0;
      v.periodMs = 1000.0 / freq;
      // Converts the frequency to a MIDI note, where 440 Hz is 69: 196 Hz gives 55, so the targets
      // are about 50, 59, 62 and 67. Pitch and targets stay there although the signal itself
      // changes notes.
      for (int j = 0; j < 4; ++j) v.targets[j] = 69 - 12 * std::log2(440 / freq) + intervals[j];
      for (int i = 0; i < 32; ++i) v.input[i] = signal[b * 32 + i];
      v.Process();
      // Reading some of the output into sum, which goes to DoNotOptimize, keeps the results in
      // use.
      sum += v.output[0][0] + v.output[3][31];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

// The engine's top component with four voices on fixed intervals: filters,
// pitch analysis, harmony logic, voices and the mixer, as a render runs them.
void BM_AnalysisLogicAndFourVoicesMinute(benchmark::State& state) {
  const std::vector<double>& signal = Signal();
  const int64_t blocks = static_cast<int64_t>(signal.size()) / 32;
  for (auto _ : state) {
    vx::HNHF_AudioSubsystem* top = vx::HNHF_AudioSubsystemSetNew(4, 0, 0.0);
    double input[32] = {}, left[32] = {}, right[32] = {};
    double* const outs[2] = {left, right};
    // The component keeps these addresses, so the arrays have to outlive it; it is freed below,
    // before they go out of scope.
    vx::HNHF_AudioSubsystemSetAudioInputPointer(top, input, 32);
    vx::HNHF_AudioSubsystemSetOutputPointers(top, outs);
    const double voicings[4] = {-5, 4, 7, 12};
    // The intervals match those of BM_FourVoicesMinute, but here the component finds the pitch
    // itself, so the voices follow the changing notes.
    vx::HNHF_AudioSubsystemSetHarmonyMode(top, 2, 4, voicings);
    double sum = 0;
    for (int64_t b = 0; b < blocks; ++b) {
      // Each block is copied into the same array, because the input address was handed over just
      // once.
      for (int i = 0; i < 32; ++i) input[i] = signal[b * 32 + i];
      vx::HNHF_AudioSubsystemProcess(top);
      sum += left[0] + right[31];
    }
    vx::HNHF_AudioSubsystemFree(top);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FourVoicesMinute)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnalysisLogicAndFourVoicesMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
