// Tool 2 of the converter against ffmpeg on the same file: a 5-minute 44.1 kHz
// stereo WAV mixed to mono at 48 kHz 24-bit. Both report source frames per
// second; the converter should reach at least a third of ffmpeg's rate.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "audio/converter/conversion_engine.h"
#include "bench/bench_temp_folder.h"
#include "audio/converter/request_file.h"
#include "platform/paths.h"
#include "tests/support/error_box_stub.h"

namespace {

// The generated file holds 44100 * 300 = 13,230,000 frames of 4 bytes, so 52,920,000 data bytes,
// which still fits both an int and the 32-bit size fields of a WAV header.
constexpr int kRate = 44100;
constexpr int kFrames = kRate * 300;

// Appends the low n bytes of v, lowest first, as WAV fields need: Put(s, 44100, 4) adds 44 AC 00
// 00 (hex).
void Put(std::string& s, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// The static is filled on the first call only, so both benchmarks share one input file and neither
// times its making. VXW_HOME is set in here, so a benchmark has to call Folder() before it asks
// for ProgramFolderPath(). File names are appended directly, so the path must end in a separator.
const std::string& Folder() {
  static const std::string folder = [] {
    const std::string f = vx::bench::BenchTempFolder("converter_bench");
    ::setenv("VXW_HOME", f.c_str(), 1);
    std::string wav = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data header make 36, plus the samples.
    Put(wav, 36 + kFrames * 4, 4);
    wav += "WAVEfmt ";
    Put(wav, 16, 4);
    Put(wav, 1, 2);
    Put(wav, 2, 2);
    Put(wav, kRate, 4);
    // Bytes per second: 44,100 frames of two 16-bit samples, 176,400.
    Put(wav, kRate * 4, 4);
    Put(wav, 4, 2);
    Put(wav, 16, 2);
    wav += "data";
    Put(wav, kFrames * 4, 4);
    wav.reserve(wav.size() + kFrames * 4);
    for (int i = 0; i < kFrames; ++i) {
      const auto l = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 1000.0 * i / kRate));
      const auto r = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 330.0 * i / kRate));
      Put(wav, static_cast<uint16_t>(l), 2);
      Put(wav, static_cast<uint16_t>(r), 2);
    }
    if (FILE* out = std::fopen((f + "in.wav").c_str(), "wb")) {
      std::fwrite(wav.data(), 1, wav.size(), out);
      std::fclose(out);
    }
    return f;
  }();
  return folder;
}

void BM_ConverterTool2(benchmark::State& state) {
  vx::SetErrorBoxHook([](const std::string& text, const std::string&) { std::fprintf(stderr, "%s\n", text.c_str()); });
  const std::string f = Folder();
  const std::string request = "Tool=2\nInput=1=" + f + "in.wav\nOutput=1=" + f +
                              "conv.wav\nSongSamplingRate=48000\nSongBitResolution=24\n";
  for (auto _ : state) {
    if (FILE* out = std::fopen((vx::ProgramFolderPath() + "INPUT.TXT").c_str(), "wb")) {
      std::fwrite(request.data(), 1, request.size(), out);
      std::fclose(out);
    }
    vx::conv::NotYetDisplayedErrorStringBox = true;
    if (!vx::conv::ReadInputTxtFile()) state.SkipWithError("request not read");
    vx::conv::ExecuteTool();
    if (!vx::conv::ReqFile.PlugSuccess) state.SkipWithError("conversion failed");
  }
  // Source frames are counted here and in BM_Ffmpeg, not the 48 kHz output, so the two rates
  // compare directly.
  state.SetItemsProcessed(state.iterations() * kFrames);
}
// Wall time is used for both because ffmpeg works in a child process, whose CPU time would not
// show in this one.
BENCHMARK(BM_ConverterTool2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Ffmpeg(benchmark::State& state) {
  const std::string f = Folder();
  // The -y lets the second and third pass overwrite ff.wav without a prompt.
  const std::string cmd = "ffmpeg -v error -y -i " + f + "in.wav -ac 1 -ar 48000 -c:a pcm_s24le " + f + "ff.wav";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_Ffmpeg)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
