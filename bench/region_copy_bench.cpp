// Copying and rendering a 10-minute 24-bit range of a region file, against
// sox cutting the same range in the same run; the counter "ratio" is our time
// over sox's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "core/memory.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"

namespace {

using Clock = std::chrono::steady_clock;

// A mono 24-bit 48 kHz file of the given seconds (a ramp), once per run.
std::string SourceFile(int seconds) {
  const std::string path = std::filesystem::temp_directory_path() / "vx_region_bench_src.wav";
  const int64_t frames = int64_t(seconds) * 48000;
  std::ofstream f(path, std::ios::binary);
  uint8_t h[vx::kMonoWaveHeaderBytes];
  vx::MakeMonoWaveHeader(h, frames * 3);
  f.write(reinterpret_cast<const char*>(h), sizeof h);
  std::vector<char> block(3 * 48000);
  for (int64_t s = 0; s < seconds; ++s) {
    for (int i = 0; i < 48000; ++i) {
      const int32_t v = int32_t((s * 48000 + i) * 97 % 8000000) - 4000000;
      block[size_t(i) * 3] = char(v);
      block[size_t(i) * 3 + 1] = char(v >> 8);
      block[size_t(i) * 3 + 2] = char(v >> 16);
    }
    f.write(block.data(), std::streamsize(block.size()));
  }
  return path;
}

void RegionCopyAgainstSox(benchmark::State& state) {
  vx::AllocateSharedRecords();
  vx::InitTempoMap();
  vx::ChaseTempoToTick(0);
  vx::ResetAudioModule();
  vx::SetSongAudioFormat(48000, 24);
  const std::string src = SourceFile(11 * 60);
  const std::string dest = std::filesystem::temp_directory_path() / "vx_region_bench_dest.wav";
  const std::string render = std::filesystem::temp_directory_path() / "vx_region_bench_render.wav";
  const std::string soxOut = std::filesystem::temp_directory_path() / "vx_region_bench_sox.wav";
  // A region of the whole file at tick 0; the range is 10 minutes from 30 s.
  vx::TWaveEvent* w = vx::NewWaveEvent();
  w->TempFileName = src;
  w->FileDataOffset = 46;
  w->WaveDataSize = 11 * 60 * 48000 * 3;
  w->FileSize = w->WaveDataSize + 46;
  vx::EvPntr e = vx::InsertEvent(1, vx::kAudioEventType, 0, 0, 0, 0, false);
  vx::SetEventPayload(e, w);
  vx::Song.TrackVars->TrackType[1] = 2;
  const int32_t from = 30 * 240, thru = (30 + 600) * 240 - 1;  // 240 ticks a second
  const int64_t bytes = int64_t(600) * 48000 * 3;
  double ours = 0, sox = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    vx::CopyWaveRangeToNewFile(src, dest, 46 + bytes, 46 + int64_t(30) * 48000 * 3, 46, 0);
    vx::GlobalFreeRec(vx::RegionFileVars.LastOvuBlock);
    vx::RegionFileVars.LastOvuBlock = nullptr;
    int64_t rendered = 0;
    int32_t start = 0;
    vx::RenderTrackAudioRangeToFile(render, vx::Song.TrackEventHeads[1], vx::Song.TrackEventTails[1], from, thru, rendered,
                                    start, true, true, true);
    auto t1 = Clock::now();
    const std::string cmd = "sox '" + src + "' '" + soxOut + "' trim 1440000s 28800000s";
    for (int i = 0; i < 2; ++i) std::system(cmd.c_str());  // one copy and one render
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    sox += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = sox > 0 ? ours / sox : 0;
  for (const auto& p : {src, dest, render, soxOut, vx::OverviewFileName(dest)}) std::filesystem::remove(p);
}
BENCHMARK(RegionCopyAgainstSox)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
