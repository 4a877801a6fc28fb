// Throughput of the resamplers and stretchers in multiples of real time on
// one core (the "xRealtime" counter: input frames per second / input rate).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/dsp/polyphase_resampler.h"
#include "audio/dsp/resampler_new.h"
#include "audio/dsp/resampler_simple.h"
#include "audio/dsp/time_stretch_wrappers.h"

namespace {

// Each case builds one converter and a sine source at the input rate, then asks on each pass how
// many input frames the next output block takes, feeds that many and adds them to a running total.
// The question comes before every process call because the answer need not be constant: 1024
// frames at 48 kHz correspond to 940.8 at 44.1 kHz. The read position returns to the start when
// too little source is left, so the loop can run for any number of passes. The total goes to
// SetRealtime at the end, which makes the results comparable across rates.
std::vector<float> Interleaved(size_t frames, int rate) {
  std::vector<float> v(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    v[2 * i] = float(0.5 * std::sin(2.0 * M_PI * 1000.0 * double(i) / rate));
    v[2 * i + 1] = float(0.3 * std::sin(2.0 * M_PI * 440.0 * double(i) / rate));
  }
  return v;
}

// inputFrames / rate is the length of the audio consumed in seconds, and kIsRate divides it by the
// measured time. For example, 4,410,000 frames at 44,100 are 100 seconds; handled in half a second
// they report 200.
void SetRealtime(benchmark::State& state, double inputFrames, int rate) {
  state.counters["xRealtime"] = benchmark::Counter(inputFrames / rate, benchmark::Counter::kIsRate);
}

// Rates from the benchmark's two arguments.
void BM_ReSamplerNewStereo(benchmark::State& state) {
  const int in = int(state.range(0)), out = int(state.range(1)), block = 1024;
  vx::TReSamplerNew r(in, out, 4, 1.0, 0, 0, block, true);
  const auto src = Interleaved(size_t(in), in);
  // Input and output share this buffer, so it must hold the larger of the two. From 48000 to 44100
  // a block takes about 1,115 stereo frames, or 2,230 floats, of the 8,192 here.
  std::vector<float> buf(8 * block);
  size_t pos = 0;
  double frames = 0;
  for (auto _ : state) {
    const size_t want = size_t(r.GetInputFramesNeeded(block));
    // pos and want count frames while src holds two floats per frame, hence the halving. A tail
    // shorter than want is skipped, so the copy below stays inside src.
    if (pos + want > src.size() / 2) pos = 0;
    std::copy(src.begin() + long(2 * pos), src.begin() + long(2 * (pos + want)), buf.begin());
    // The length is in bytes, 8 per stereo float frame: 941 frames give 7528. It is set anew on
    // each pass, so nothing the call leaves in it carries over.
    int32_t n = int32_t(want * 8);
    r.ProcessInterleavedStereoBuffer(buf.data(), n);
    benchmark::DoNotOptimize(buf.data());
    pos += want;
    frames += double(want);
  }
  SetRealtime(state, frames, in);
}
BENCHMARK(BM_ReSamplerNewStereo)->Args({44100, 48000})->Args({48000, 44100});

// The converter's resampler for a rate change alone, driven as the converter
// drives it (512-frame output blocks).
void BM_PolyphaseStereo(benchmark::State& state) {
  const int in = int(state.range(0)), out = int(state.range(1)), block = 512;
  vx::TPolyphaseResampler r(in, out, 2);
  const auto src = Interleaved(size_t(in), in);
  std::vector<float> buf(8 * block);
  size_t pos = 0;
  double frames = 0;
  for (auto _ : state) {
    const size_t want = size_t(r.InputFramesNeeded(block));
    if (pos + want > src.size() / 2) pos = 0;
    std::copy(src.begin() + long(2 * pos), src.begin() + long(2 * (pos + want)), buf.begin());
    // The lengths here are frames, not bytes. The last argument is never below the block asked
    // for: going up from 44100, want is about 470 and 512 is passed; from 96000 down to 44100 it
    // is about 1,115 and want itself is passed.
    r.Process(buf.data(), int32_t(want), buf.data(), std::max(int32_t(want), block));
    benchmark::DoNotOptimize(buf.data());
    pos += want;
    frames += double(want);
  }
  SetRealtime(state, frames, in);
}
BENCHMARK(BM_PolyphaseStereo)->Args({44100, 48000})->Args({48000, 44100})->Args({96000, 44100});

// A mono source (the converter's mono files, mono audio tracks).
void BM_ReSamplerNewMono(benchmark::State& state) {
  const int in = int(state.range(0)), out = int(state.range(1)), block = 1024;
  vx::TReSamplerNew r(in, out, 4, 1.0, 0, 0, block, false);
  const auto stereo = Interleaved(size_t(in), in);
  std::vector<float> src(static_cast<size_t>(in));
  // Keeps the left channel only, the 1 kHz tone.
  for (size_t i = 0; i < src.size(); ++i) src[i] = stereo[2 * i];
  std::vector<float> buf(8 * block);
  size_t pos = 0;
  double frames = 0;
  for (auto _ : state) {
    const size_t want = size_t(r.GetInputFramesNeeded(block));
    // One float per frame here, so pos compares with the size directly and the byte count below is
    // want * 4.
    if (pos + want > src.size()) pos = 0;
    std::copy(src.begin() + long(pos), src.begin() + long(pos + want), buf.begin());
    int32_t n = int32_t(want * 4);
    r.ProcessMonoBuffer(buf.data(), n);
    benchmark::DoNotOptimize(buf.data());
    pos += want;
    frames += double(want);
  }
  SetRealtime(state, frames, in);
}
BENCHMARK(BM_ReSamplerNewMono)->Args({44100, 48000})->Args({48000, 44100});

void BM_ReSamplerSimpleShortStereo(benchmark::State& state) {
  const int in = int(state.range(0)), out = int(state.range(1)), block = 1024;
  vx::TReSamplerSimple r(in, out, 4, block, true);
  const auto f = Interleaved(size_t(in), in);
  std::vector<int16_t> src(f.size());
  for (size_t i = 0; i < f.size(); ++i) src[i] = int16_t(std::lrint(f[i] * 32767.0f));
  std::vector<int16_t> buf(8 * block);
  size_t pos = 0;
  double frames = 0;
  for (auto _ : state) {
    // Request and answer are both in bytes, 4 per stereo frame of 16-bit samples, so the block of
    // 1024 frames is asked for as 4096.
    const int32_t bytes = r.GetShortInputBytesNeeded(block * 4);
    const size_t want = size_t(bytes / 4);
    if (pos + want > src.size() / 2) pos = 0;
    int32_t n = bytes;
    // Source and destination are separate, so this case has no copy into a work buffer in its
    // timed loop, unlike the float cases.
    r.ProcInterleavedStereoBufShort_IO(src.data() + 2 * pos, buf.data(), n);
    benchmark::DoNotOptimize(buf.data());
    pos += want;
    frames += double(want);
  }
  SetRealtime(state, frames, in);
}
BENCHMARK(BM_ReSamplerSimpleShortStereo)->Args({44100, 48000})->Args({48000, 44100});

// Stretching at ratio 1.25, stereo, in the default mode (the finer engine).
void BM_StretchMode0Stereo(benchmark::State& state) {
  const int rate = 44100, block = 512;
  vx::TElastiqueTimeStretch s(vx::proc_mode_kProDefaultMode, rate, 1.25, 0, true, block);
  const auto src = Interleaved(size_t(rate) * 4, rate);
  std::vector<float> l(16384), r(16384);
  size_t pos = 0;
  double frames = 0;
  for (auto _ : state) {
    const size_t want = size_t(s.GetInputFramesNeeded(block));
    if (pos + want > src.size() / 2) pos = 0;
    // The stretcher takes the channels apart, so splitting them is part of the measured time. want
    // must stay within the 16,384 floats of each channel buffer.
    for (size_t i = 0; i < want; ++i) {
      l[i] = src[2 * (pos + i)];
      r[i] = src[2 * (pos + i) + 1];
    }
    // Bytes of one channel, not of both: 4 per frame.
    int32_t n = int32_t(want * 4);
    s.StretchSplitStereo(l.data(), r.data(), n);
    benchmark::DoNotOptimize(l.data());
    pos += want;
    frames += double(want);
  }
  SetRealtime(state, frames, rate);
}
BENCHMARK(BM_StretchMode0Stereo);

}  // namespace
