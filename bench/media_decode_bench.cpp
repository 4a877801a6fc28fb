// Decoding 5-minute MP3 and WMA files to WAV: DecodeToWave's path (the
// reader writing the WAV) against the ffmpeg command on the same files in the
// same run. Both report seconds of audio decoded per second; the program
// should reach at least half of ffmpeg's rate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "audio/formats/wmf_codec.h"
#include "bench/bench_temp_folder.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    const std::string f = vx::bench::BenchTempFolder("media_decode_bench");
    const std::string tones = "-f lavfi -i sine=f=440:d=300 -f lavfi -i sine=f=660:d=300 -filter_complex amerge ";
    std::system(("ffmpeg -v error -y " + tones + "-c:a libmp3lame -b:a 192k '" + f + "long.mp3'").c_str());
    std::system(("ffmpeg -v error -y " + tones + "-c:a wmav2 -b:a 128k '" + f + "long.wma'").c_str());
    return f;
  }();
  return folder;
}

void DecodeWithReader(benchmark::State& state, const char* name) {
  const std::string src = Folder() + name, dst = Folder() + "out.wav";
  for (auto _ : state) {
    vx::TWMAReader reader(src, dst);
    if (reader.fReadyToGo != 0 || reader.ReadSamples() != 0) state.SkipWithError("decode failed");
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(300.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void DecodeWithFfmpeg(benchmark::State& state, const char* name) {
  const std::string cmd = "ffmpeg -v error -y -threads 1 -i '" + Folder() + name + "' -f wav '" + Folder() + "ff.wav'";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  state.counters["audio_s_per_s"] = benchmark::Counter(300.0 * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(DecodeWithReader, mp3, "long.mp3")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(DecodeWithFfmpeg, mp3, "long.mp3")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(DecodeWithReader, wma, "long.wma")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(DecodeWithFfmpeg, wma, "long.wma")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
