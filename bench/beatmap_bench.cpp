// The beat-map stretcher as a multiple of real time: 200 bars of a stereo
// 44.1 kHz drum loop played through the jump array at another tempo, and a
// wave-instruction list of 64 riffs rendered into its composite.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/beatmap/beatmap_stretch.h"
#include "audio/beatmap/wave_instructions.h"

namespace vx {
namespace {

constexpr int kRate = 44100;
// Frames in one bar: four beats of half a second each at 44,100 frames a second, so a beat is
// 22,050 frames.
constexpr int kMeasure = 88200;  // 120 BPM, 4/4

// Four bars of a drum-like loop: a decaying noise burst on each beat.
std::vector<int16_t> DrumLoop() {
  // The zero fill supplies the silence after each burst, which covers only 8,000 of a beat's
  // 22,050 frames.
  std::vector<int16_t> s(size_t(4 * kMeasure) * 2, 0);
  uint32_t seed = 1;
  for (int beat = 0; beat < 16; ++beat)
    for (int i = 0; i < 8000; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // The top 16 bits of seed, moved to -32768..32767 and halved, peak at 16,384, so the cast to
      // int16_t cannot overflow.
      const double v = (int32_t(seed >> 16) - 32768) * std::exp(-i / 1500.0) * 0.5;
      s[size_t(beat * kMeasure / 4 + i) * 2] = s[size_t(beat * kMeasure / 4 + i) * 2 + 1] = int16_t(v);
    }
  return s;
}

void BM_JumpArray200Bars(benchmark::State& state) {
  const std::vector<int16_t> loop = DrumLoop();
  std::vector<int16_t> out(8192 * 2);
  double seconds = 0;
  for (auto _ : state) {
    TBeatMapStretch b;
    b.UseElastiqueStretch = true;
    b.TakeSourceAudio(loop, 2, kRate, true);
    b.PlayUsingJumpMeasureAry = true;
    // Bars count from 1 on both sides: bars 1 to 4 play source bars 1 to 4, and bar 5 goes back to
    // 1.
    for (int m = 1; m <= 200; ++m) b.JumpMeasureAry[size_t(m)] = (m - 1) % 4 + 1;
    b.SetJumpMeasureAryNumMeasures(200);
    b.SetDestTempo(100);
    b.JumpToTick(0, 0, false);
    int64_t frames = 0;
    for (;;) {
      // Sizes are in bytes, four to a stereo 16-bit frame, so 8192 * 4 is exactly what out holds.
      // Zero or less ends the pass.
      const int n = b.GetStretchSamplesElastique(out.data(), 8192 * 4, true);
      if (n <= 0) break;
      frames += n / 4;
    }
    seconds += double(frames) / kRate;
    benchmark::DoNotOptimize(out.data());
  }
  // kIsRate divides the audio seconds by the elapsed time, which UseRealTime makes wall time: 480
  // s of audio made in 4 s shows as 120.
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_JumpArray200Bars)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_WaveInstructions64Riffs(benchmark::State& state) {
  const std::string dir = (std::filesystem::temp_directory_path() / "vx_beatmap_bench").string();
  std::filesystem::create_directories(dir);
  const std::string wav = dir + "/riff.wav";
  {
    // The stream closes at the end of this block, so the whole file is written before it is read
    // below.
    const std::vector<int16_t> s = DrumLoop();
    std::ofstream f(wav, std::ios::binary);
    const uint32_t data = uint32_t(s.size() * 2);
    auto le = [&f](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) f.put(char(uint8_t(v >> (8 * i))));
    };
    f << "RIFF";
    le(36 + data, 4);
    f << "WAVEfmt ";
    le(16, 4);
    le(1, 2);
    le(2, 2);
    le(kRate, 4);
    le(kRate * 4, 4);
    le(4, 2);
    le(16, 2);
    f << "data";
    le(data, 4);
    f.write(reinterpret_cast<const char*>(s.data()), data);
  }
  TBeatMapStretch library;
  library.ReadAndParseInWAVFile(wav, 0, 120, 120, 0, 480, 0, true);
  TWAVInstructions w;
  w.SetRiffHead(64);
  w.SetDestinationWAVFileTempo(100);
  w.SetVivopartsType(1);
  w.SetDestinationIsStereo(true);
  for (int i = 0; i < 64; ++i) {
    TRiffInstruction r;
    r.FileName = wav;
    r.SrcTempo = 120;
    r.StartTick = (i % 4) * 4800;
    r.EndTick = r.StartTick + 4800;
    // Destinations follow one another without gaps while the source ranges repeat every four
    // riffs: i = 5 takes ticks 4800 to 9600 and lands at 24000.
    r.DestTick = i * 4800;
    r.Transpose = 0;
    w.SetRiff(i, r);
  }
  double seconds = 0;
  for (auto _ : state) {
    TBeatMapStretch b;
    benchmark::DoNotOptimize(b.WAVInstructionsToWAVFile(w, -1, true));
    seconds += double(b.SrcAudioNumSamps) / kRate;
  }
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  // The riffs name the file by its path, so the folder has to stay until the loop is over.
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WaveInstructions64Riffs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace vx
