// Consolidating 16 audio tracks of 10 minutes, each made of two 5-minute
// regions (24-bit, 48 kHz), into one region a track, against sox
// concatenating the same two files 16 times in the same run; the counter
// "ratio" is our time over sox's.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/region_files.h"
#include "core/ui_services.h"
#include "editing/audio_cut.h"
#include "platform/paths.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTracks = 16;
constexpr int kHalfSeconds = 300;
constexpr int kRate = 48000;
// Three bytes a sample: 300 s * 48,000 * 3 = 43,200,000 bytes of audio in each source file.
constexpr int64_t kHalfBytes = int64_t(kHalfSeconds) * kRate * 3;

// A mono 24-bit 48 kHz file of kHalfSeconds (a ramp from seed).
std::string SourceFile(const std::string& path, int seed) {
  std::ofstream f(path, std::ios::binary);
  uint8_t h[vx::kMonoWaveHeaderBytes];
  vx::MakeMonoWaveHeader(h, kHalfBytes);
  f.write(reinterpret_cast<const char*>(h), sizeof h);
  std::vector<char> block(3 * kRate);
  for (int64_t s = 0; s < kHalfSeconds; ++s) {
    for (int i = 0; i < kRate; ++i) {
      // The remainder lies in 0..7,999,999, so v stays within -4,000,000..3,999,999 and fits 24
      // bits. The seed changes the slope: 97 a sample for seed 0, 104 for seed 7.
      const int32_t v = int32_t((s * kRate + i) * (97 + seed) % 8000000) - 4000000;
      block[size_t(i) * 3] = char(v);
      block[size_t(i) * 3 + 1] = char(v >> 8);
      block[size_t(i) * 3 + 2] = char(v >> 16);
    }
    f.write(block.data(), std::streamsize(block.size()));
  }
  return path;
}

void AddRegion(int slot, int32_t tick, const std::string& path) {
  vx::TWaveEvent* w = vx::NewWaveEvent();
  // The region refers to the file by path and skips its header, so all the tracks can share the
  // same two source files.
  w->TempFileName = path;
  w->FileDataOffset = vx::kMonoWaveHeaderBytes;
  w->WaveDataSize = kHalfBytes;
  w->FileSize = kHalfBytes + vx::kMonoWaveHeaderBytes;
  vx::EvPntr e = vx::InsertEvent(slot, vx::kAudioEventType, 0, 0, tick, 0, false);
  vx::SetEventPayload(e, w);
}

void ClearSlot(int s) {
  vx::EvPntr walk = nullptr;
  // An empty slot has no range to free. After a free, the head, tail and cursor must all be
  // cleared, or they would still point at freed events.
  if (vx::Song.TrackEventHeads[s]) vx::FreeEventRange(walk, vx::Song.TrackEventHeads[s], vx::Song.TrackEventTails[s], true);
  vx::Song.TrackEventHeads[s] = vx::Song.TrackEventTails[s] = vx::Song.TrackEventCursors[s] = nullptr;
  vx::Song.TrackVars->EventCount[s] = 0;
}

// Reports 2^50 bytes free for whatever path is asked, so the result does not depend on how full
// the disk is.
int64_t Plenty(const std::string&) { return int64_t(1) << 50; }

void ConsolidateAgainstSox(benchmark::State& state) {
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "vx_consolidate_bench";
  std::filesystem::create_directories(home);
  // Set ahead of the calls below, so that folders derived from VXW_HOME fall inside the one
  // removed at the end.
  setenv("VXW_HOME", home.c_str(), 1);
  vx::AllocateSharedRecords();
  vx::InitTempoMap();
  vx::ChaseTempoToTick(0);
  vx::ResetAudioModule();
  vx::SetSongAudioFormat(kRate, 24);
  vx::SetFreeDiskSpaceSource(&Plenty);
  // Answers yes to every question, as nobody is there to reply during a run.
  vx::UiServices.AskYesNo = [](const std::string&) { return true; };
  const std::string a = SourceFile((home / "a.wav").string(), 0);
  const std::string b = SourceFile((home / "b.wav").string(), 7);
  const std::string soxOut = (home / "sox.wav").string();
  const int32_t half = vx::MsToTicks(kHalfSeconds * 1000, false);
  // The last tick of the second region: if half were 288,000, the range would run from 0 to
  // 575,999.
  const int32_t thru = 2 * half - 1;
  double ours = 0, sox = 0;
  for (auto _ : state) {
    for (int t = 1; t <= kTracks; ++t) {
      ClearSlot(t);
      vx::Song.TrackVars->TrackType[t] = 2;
      AddRegion(t, 0, a);
      AddRegion(t, half, b);
      vx::Song.TrackVars->Selected[t] = true;
    }
    // The ratio rests on these clock readings alone. The benchmark's own time also takes in the
    // track setup above and the sox runs.
    auto t0 = Clock::now();
    if (!vx::ConsolidateAudioRegion(0, thru, false, false, -1)) state.SkipWithError("consolidation failed");
    auto t1 = Clock::now();
    const std::string cmd = "sox '" + a + "' '" + b + "' '" + soxOut + "'";
    // Each call waits for its sox to finish, so the 16 runs go one after another and their process
    // starts count in sox's time.
    for (int t = 0; t < kTracks; ++t) std::system(cmd.c_str());
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    sox += std::chrono::duration<double>(t2 - t1).count();
    state.PauseTiming();
    for (int t = 1; t <= kTracks; ++t) ClearSlot(t);
    std::error_code ec;
    // Empties the audio temp folder between passes, so that files do not pile up from one pass to
    // the next.
    for (const auto& e : std::filesystem::directory_iterator(vx::AudioTempFolderPath(), ec))
      std::filesystem::remove(e.path(), ec);
    state.ResumeTiming();
  }
  // Both sums cover all passes: 3 s of ours against 6 s of sox gives 0.5, and below 1 means we are
  // faster. The test avoids a division by zero.
  state.counters["ratio"] = sox > 0 ? ours / sox : 0;
  vx::SetFreeDiskSpaceSource(nullptr);
  std::filesystem::remove_all(home);
}
BENCHMARK(ConsolidateAgainstSox)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
