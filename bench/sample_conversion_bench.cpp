// Throughput of the per-block sample routines at an ASIO-sized and a
// mixer-sized block (frames of interleaved stereo).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/dsp/sample_conversion.h"

namespace {

// Each case prepares its input once, then calls a single conversion, mixing or peak routine over
// the whole block on every pass. The benchmark argument counts frames, so stereo buffers hold
// twice as many samples, and the lengths handed to the routines are in bytes of input. Throughput
// is reported in samples rather than frames.
std::vector<float> Sine(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = float(0.9 * std::sin(double(i) * 0.01));
  return v;
}

void BM_FloatToShort(benchmark::State& state) {
  const auto src = Sine(size_t(state.range(0)) * 2);
  std::vector<int16_t> dst(src.size());
  for (auto _ : state) {
    // Input bytes, 4 per float: 256 frames are 512 samples, or 2048 bytes. Setting it inside the
    // loop gives every pass the full length.
    int32_t n = int32_t(src.size() * 4);
    vx::FloatToShort(src.data(), dst.data(), n);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_FloatToShort)->Arg(256)->Arg(4096);

void BM_FloatToTwentyFourBitInPlace(benchmark::State& state) {
  const auto src = Sine(size_t(state.range(0)) * 2);
  std::vector<float> buf(src.size());
  for (auto _ : state) {
    // The conversion overwrites its own input, so the floats are restored before each pass; the
    // time of this copy is included in the result.
    buf = src;
    int32_t n = int32_t(buf.size() * 4);
    vx::FloatToTwentyFourBit(buf.data(), buf.data(), n);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_FloatToTwentyFourBitInPlace)->Arg(256)->Arg(4096);

void BM_TwentyFourBitToFloat(benchmark::State& state) {
  // Three bytes per sample and two samples per frame; 256 frames take 1536 bytes.
  std::vector<uint8_t> src(size_t(state.range(0)) * 2 * 3, 0x5A);
  std::vector<float> dst(size_t(state.range(0)) * 2);
  for (auto _ : state) {
    int32_t n = int32_t(src.size());
    vx::TwentyFourBitToFloat(src.data(), dst.data(), n);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(dst.size()));
}
BENCHMARK(BM_TwentyFourBitToFloat)->Arg(256)->Arg(4096);

void BM_MixMonoShortToStereoFloat(benchmark::State& state) {
  std::vector<int16_t> src(size_t(state.range(0)), 1234);
  std::vector<float> dst(src.size() * 2);
  for (auto _ : state) {
    vx::MixMonoShortToStereoFloatBuf(src.data(), dst.data(), int32_t(src.size() * 2), 0.7, 0.3);
    benchmark::DoNotOptimize(dst.data());
  }
  // src is mono, so an item here is one input frame; the stereo cases count two items per frame.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_MixMonoShortToStereoFloat)->Arg(256)->Arg(4096);

void BM_GetStereoFloatPeaks(benchmark::State& state) {
  const auto src = Sine(size_t(state.range(0)) * 2);
  for (auto _ : state) {
    // The peaks start from zero on every pass, so none carries over from the pass before.
    int32_t l = 0, r = 0;
    vx::GetStereoFloatPeaks(src.data(), int32_t(src.size() * 4), l, r);
    benchmark::DoNotOptimize(l + r);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_GetStereoFloatPeaks)->Arg(256)->Arg(4096);

}  // namespace
