// An outside audio tool's round trip without the tool: the request for 200
// regions spread over 16 mono tracks (44.1 kHz, 16-bit, half a second
// each) is written, the results (copies of the inputs) stand in the
// temporary folder, and the reply is placed back on the tracks.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/region_files.h"
#include "core/dialog_globals.h"
#include "core/folders.h"
#include "core/ui_services.h"
#include "editing/audio_tools/audio_tool_run.h"
#include "platform/paths.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"

namespace {

// Builds a song of short audio regions, times writing the tool's request, plays the tool's part
// with the clock paused, and times placing the results. All files live under one folder in the
// system's temporary directory, emptied at the start and removed at the end. The regions, the
// range and the request text pass through the globals Song, FromValue, ThruValue and ToolRun, so
// each pass resets them before it measures.
constexpr int kTracks = 16;
constexpr int kRegions = 200;
constexpr int kRate = 44100;
constexpr int64_t kBytes = kRate;  // half a second, 16-bit mono

// The byte pattern's multiplier is 31 + seed, which for the 200 seeds used runs from 31 to 230, so
// no two source files hold the same audio.
std::string RegionFile(const std::string& path, int seed) {
  std::ofstream f(path, std::ios::binary);
  uint8_t h[vx::kMonoWaveHeaderBytes];
  vx::MakeMonoWaveHeader(h, kBytes);
  f.write(reinterpret_cast<const char*>(h), sizeof h);
  std::vector<char> data(static_cast<size_t>(kBytes), 0);
  for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * (31 + seed)) & 0xFF);
  f.write(data.data(), std::streamsize(data.size()));
  return path;
}

void AddRegion(int slot, int32_t tick, const std::string& path) {
  vx::TWaveEvent* w = vx::NewWaveEvent();
  w->TempFileName = path;
  w->FileDataOffset = vx::kMonoWaveHeaderBytes;
  w->WaveDataSize = kBytes;
  w->FileSize = kBytes + vx::kMonoWaveHeaderBytes;
  vx::EvPntr e = vx::InsertEvent(slot, vx::kAudioEventType, 0, 0, tick, 0, false);
  vx::SetEventPayload(e, w);
}

// An empty slot has a null head and nothing to free. The pointers and the count are reset
// together, so the next insertion does not meet freed events.
void ClearSlot(int s) {
  vx::EvPntr walk = nullptr;
  if (vx::Song.TrackEventHeads[s]) vx::FreeEventRange(walk, vx::Song.TrackEventHeads[s], vx::Song.TrackEventTails[s], true);
  vx::Song.TrackEventHeads[s] = vx::Song.TrackEventTails[s] = vx::Song.TrackEventCursors[s] = nullptr;
  vx::Song.TrackVars->EventCount[s] = 0;
}

// Reports 2 to the 50th bytes for any path, so the result does not hang on how full the machine's
// disk is.
int64_t Plenty(const std::string&) { return int64_t(1) << 50; }

void RequestAndPlace200Regions(benchmark::State& state) {
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "vx_tool_placement_bench";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home / "tool");
  setenv("VXW_HOME", home.c_str(), 1);
  vx::AllocateSharedRecords();
  vx::InitTempoMap();
  vx::ChaseTempoToTick(0);
  vx::ResetAudioModule();
  vx::SetSongAudioFormat(kRate, 16);
  vx::SetFreeDiskSpaceSource(&Plenty);
  vx::UiServices.AskYesNo = [](const std::string&) { return true; };
  vx::EnsureFoldersInitialised();
  const std::string tool = (home / "tool").string() + "/";
  // Regions start one second apart and last half a second, which leaves a gap between neighbours.
  // The conversion needs the tempo set up above.
  const int32_t step = vx::MsToTicks(1000, false);
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    // Deletes whatever TempFolder holds, sources and results of the last pass alike, so that
    // folder must belong to the bench alone.
    for (const auto& e : std::filesystem::directory_iterator(vx::TempFolder, ec)) std::filesystem::remove(e.path(), ec);
    for (int t = 1; t <= kTracks; ++t) {
      ClearSlot(t);
      vx::Song.TrackVars->TrackType[t] = 2;
      vx::Song.TrackVars->Selected[t] = true;
    }
    for (int r = 0; r < kRegions; ++r) {
      // Regions go round the tracks: 0 to 15 start at tick 0 on tracks 1 to 16, and 16 is back on
      // track 1 one step later. Tracks 1 to 8 end up with 13 regions, the others with 12.
      const int t = 1 + r % kTracks;
      AddRegion(t, (r / kTracks) * step, RegionFile(vx::TempFolder + "src" + std::to_string(r) + ".wav", r));
    }
    vx::FromValue = 0;
    // 200 / 16 + 1 = 13 steps, past the end of the last regions, which start at step 12.
    vx::ThruValue = (kRegions / kTracks + 1) * step;
    state.ResumeTiming();

    vx::ToolRun.ToolRequestWriting = true;
    vx::ToolRun.ToolRequestCount = 0;
    vx::ToolRun.ToolRequestText.clear();
    for (int t = 1; t <= kTracks; ++t) {
      vx::ToolRun.ToolRequestTrack = t;
      vx::PassSlotRegionsToRequest(t, vx::FromValue, vx::ThruValue);
    }
    vx::ToolRun.ToolRequestWriting = false;
    // The head carries the region count, so it can only be made after all tracks have been passed,
    // although it comes first in the file.
    const std::string text = vx::AudioToolRequestHead(tool, 1, vx::ToolRun.ToolRequestCount, true) + vx::ToolRun.ToolRequestText +
                             "OutputToSingleWav=false\r\n";
    std::ofstream(tool + "INPUT.TXT", std::ios::binary) << text;

    state.PauseTiming();
    // The tool's part: every output a copy of its input.
    std::istringstream lines(text);
    std::string line, input;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The search starts behind the first '=', so the path is what follows the second one. Each
      // Output line copies the latest Input, which therefore has to come before it.
      if (line.rfind("Input=", 0) == 0) input = line.substr(line.find('=', 6) + 1);
      if (line.rfind("Output=", 0) == 0) std::filesystem::copy_file(input, line.substr(line.find('=', 7) + 1), ec);
    }
    std::ofstream(tool + "OUTPUT.TXT", std::ios::binary) << "SUCCESS=TRUE\r\n";
    state.ResumeTiming();

    if (!vx::PlaceAudioToolResultsIn(tool, false)) state.SkipWithError("placement failed");
  }
  int placed = 0;
  for (int t = 1; t <= kTracks; ++t) placed += vx::Song.TrackVars->EventCount[t];
  state.counters["regions_placed"] = placed;
  // Counted first, then freed; the slots are emptied before the files their regions name are
  // removed.
  for (int t = 1; t <= kTracks; ++t) ClearSlot(t);
  vx::SetFreeDiskSpaceSource(nullptr);
  std::filesystem::remove_all(home);
}
// A fixed count bounds the untimed work, since every pass writes 200 source files and copies the
// results.
BENCHMARK(RequestAndPlace200Regions)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
