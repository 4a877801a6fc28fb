// Importing a generated track of 100,000 records at 960 ticks a quarter, into
// an empty track and into one of 100,000 events; and the accompaniment
// program generating every part of a 250-bar song.
#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "accompaniment/generator/music.h"
#include "accompaniment/generator/request.h"
#include "accompaniment/generator/style.h"
#include "accompaniment/trk_file.h"
#include "accompaniment/trk_import.h"
#include "core/event_list.h"
#include "core/meter_map.h"
#include "core/shared_globals.h"
#include "core/tempo_map.h"
#include "vx_bench_paths.h"

using namespace vx;

namespace {

std::string TrkFile() {
  static std::string path;
  if (path.empty()) {
    path = "/tmp/vx_accomp_bench_" + std::to_string(::getpid()) + ".TRK";
    std::vector<TTrkRecord> records(100000);
    for (int i = 0; i < 100000; ++i) {
      records[i].Time = i * 30;
      records[i].Status = 0x90;
      records[i].Data1 = static_cast<uint8_t>(40 + i % 40);
      records[i].Data2 = 90;
      records[i].Duration = 25;
    }
    WriteTrkFile(path, records);
  }
  return path;
}

void Prepare() {
  AllocateSharedRecords();
  InitTempoMap();
  InitMeterMap();
  ResetEventLists();
  for (int s = 1; s <= kTrackSlotCount; ++s) TrackVars->PlayState[s] = 2;
  TempoVars->PPQ = 960;
}

void ImportIntoEmptyTrack(benchmark::State& state) {
  const std::string path = TrkFile();
  Prepare();
  for (auto _ : state) {
    state.PauseTiming();
    ResetEventLists();
    state.ResumeTiming();
    ImportTrkFile(path, 1, 0, 0, 1 << 30, 0, false, -1);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(ImportIntoEmptyTrack)->Unit(benchmark::kMillisecond);

void ImportIntoFullTrack(benchmark::State& state) {
  const std::string path = TrkFile();
  Prepare();
  for (auto _ : state) {
    state.PauseTiming();
    ResetEventLists();
    // 100,000 events already there, interleaved with the imported ones.
    ImportTrkFile(path, 1, 0, 0, 1 << 30, 0, false, -1);
    for (EvPntr e = TrackEventHeads[1]; e; e = e == TrackEventTails[1] ? nullptr : e->next) e->TimeStamp += 60;
    state.ResumeTiming();
    ImportTrkFile(path, 1, 0, 0, 1 << 30, 0, false, -1);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(ImportIntoFullTrack)->Unit(benchmark::kMillisecond);

void GenerateAllPartsOf250Bars(benchmark::State& state) {
  std::string request = "Mode=Song\r\nChorusBegin=1\r\nChorusEnd=250\r\nPartMarker=1,1\r\n";
  const char* chords[] = {"C", "Am7", "Dm7", "G7", "Em", "A7", "F", "G"};
  for (int b = 1; b <= 250; ++b) {
    request += "chord=" + std::to_string(b) + ",1," + chords[b % 8] + "\r\n";
    request += "chord=" + std::to_string(b) + ",3," + chords[(b + 3) % 8] + "\r\n";
    if (b % 16 == 1) request += "PartMarker=" + std::to_string(b) + "," + std::to_string(1 + (b / 16) % 2) + "\r\n";
  }
  gen::TRequest q;
  std::string error;
  gen::ParseRequest(request, q, error);
  gen::TStyle style;
  gen::ReadStyleFile(std::string(VX_BUILD_DIR) + "/HN/STYLES/BRISKSTD.STY", style, error);
  size_t notes = 0;
  for (auto _ : state) {
    const gen::TSongPlan plan = gen::MakePlan(q, style);
    gen::TGenerated out;
    gen::GenerateAccompaniment(q, style, plan, out);
    gen::GenerateSoloist(q, plan, out);
    notes = 0;
    for (const auto& p : out.Parts) notes += p.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["records"] = static_cast<double>(notes);
}
BENCHMARK(GenerateAllPartsOf250Bars)->Unit(benchmark::kMillisecond);

}  // namespace
