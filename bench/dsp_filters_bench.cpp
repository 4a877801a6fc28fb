// Throughput of the filters in multiples of real time on one core at 48 kHz
// (the "xRealtime" counter: frames processed per second / 48,000), in blocks
// of 512 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "audio/dsp/biquad_filter.h"
#include "audio/dsp/hermite_interp.h"
#include "audio/dsp/peak_limiter.h"
#include "audio/dsp/resample_2x.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 512;

// A sine of 0.03 radians per sample (about 229 Hz at 48 kHz) plus noise of up to 0.2 either way,
// so amplitude 0.5 peaks below 0.7. The fixed seed gives the same samples on every run.
std::vector<float> Signal(size_t n, double amplitude) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> noise(-0.2, 0.2);
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = float(amplitude * std::sin(double(i) * 0.03) + noise(gen));
  return v;
}

// Call it after the timing loop, when iterations() is final. Dividing by kRate gives seconds of
// audio, and kIsRate divides that by the measured time: 1,000 blocks of 512 are 10.67 s, so 10 ms
// of work shows as about 1,067.
void SetRealtime(benchmark::State& state, double framesPerIteration) {
  state.counters["xRealtime"] =
      benchmark::Counter(framesPerIteration * double(state.iterations()) / kRate, benchmark::Counter::kIsRate);
}

void BM_BiquadMono(benchmark::State& state) {
  vx::TRBJFilt f;
  f.SetFilter(kRate, 3000.0, 0.707, 1.0, vx::RBJLowPass);
  auto buf = Signal(kBlock, 0.5);
  for (auto _ : state) {
    // Source and destination are the same buffer, and the length is in bytes: 512 floats are
    // 2,048.
    f.FilterMonoFloatBuf(buf.data(), buf.data(), kBlock * 4);
    benchmark::DoNotOptimize(buf.data());
  }
  SetRealtime(state, kBlock);
}
BENCHMARK(BM_BiquadMono);

void BM_PeakLimiterStereo(benchmark::State& state) {
  vx::TPeakLimiter lim(kRate, kBlock);
  lim.Reset();
  const auto src = Signal(2 * kBlock, 2.0);  // limiting all the time
  std::vector<float> buf(src.size());
  for (auto _ : state) {
    // The limiter works in place, so the loud source is copied back before each call; otherwise
    // the second pass would get samples that are already limited. The copy is part of the measured
    // time.
    std::copy(src.begin(), src.end(), buf.begin());
    lim.ProcBufInterleavedStereo(buf.data(), kBlock);
    benchmark::DoNotOptimize(buf.data());
  }
  // 512 stereo frames count once, although the buffer holds 1,024 floats.
  SetRealtime(state, kBlock);
}
BENCHMARK(BM_PeakLimiterStereo);

// Up: 48 kHz in, 96 kHz out.
void BM_Quality4UpStageOrder0(benchmark::State& state) {
  // The third argument sets the direction: 1 here doubles the rate, -1 in the down benchmark
  // halves it.
  vx::TReSampleMono2X stage(4, 0, 1, 1.0);
  const auto src = Signal(kBlock, 0.5);
  // The output replaces the input in the same buffer, so it needs room for twice the block.
  std::vector<float> buf(2 * kBlock);
  for (auto _ : state) {
    std::copy(src.begin(), src.end(), buf.begin());
    int32_t bytes = kBlock * 4;
    stage.ProcessMonoBuffer(buf.data(), bytes);
    benchmark::DoNotOptimize(buf.data());
  }
  SetRealtime(state, kBlock);
}
BENCHMARK(BM_Quality4UpStageOrder0);

// Down: 96 kHz in, 48 kHz out (counted at the output).
void BM_Quality4DownStageOrder0(benchmark::State& state) {
  vx::TReSampleMono2X stage(4, 0, -1, 1.0);
  const auto src = Signal(2 * kBlock, 0.5);
  std::vector<float> buf(src.size());
  for (auto _ : state) {
    std::copy(src.begin(), src.end(), buf.begin());
    int32_t bytes = 2 * kBlock * 4;
    stage.ProcessMonoBuffer(buf.data(), bytes);
    benchmark::DoNotOptimize(buf.data());
  }
  // 1,024 samples go in and 512 come out, hence kBlock and not the input length.
  SetRealtime(state, kBlock);
}
BENCHMARK(BM_Quality4DownStageOrder0);

// 44.1 kHz read at 48 kHz (counted at the output).
void BM_Hermite(benchmark::State& state) {
  vx::THermite4Interp h;
  const double step = 44100.0 / 48000.0;
  const auto in = Signal(kBlock + 1, 0.5);
  // 512 / 0.91875 is 557.3, so the buffer gets 559 floats, a little more than one block can yield.
  std::vector<float> out(size_t(kBlock / step) + 2);
  // Kept outside the loop so that the read position between two samples carries over from block to
  // block.
  double frac = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    int32_t bytes = kBlock * 4;
    h.ResampleMonoFloatBuf(in.data(), out.data(), step, frac, bytes);
    // The call updates bytes to the output length. It is summed because one block does not give a
    // whole number of output frames, so SetRealtime with a fixed count would not fit.
    frames += bytes / 4;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["xRealtime"] = benchmark::Counter(double(frames) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Hermite);

}  // namespace
