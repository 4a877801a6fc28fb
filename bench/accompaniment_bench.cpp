// Importing a generated track of 100,000 records at 960 ticks a quarter, into
// an empty track and into one of 100,000 events; and the accompaniment
// program generating every part of a 250-bar song; the program's own side of
// a 250-bar, five-part generation: writing the request and importing the
// reply's five track files (without the generator's time).
#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "accompaniment/generator/music.h"
#include "accompaniment/generator/request.h"
#include "accompaniment/generator/style.h"
#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generation_reply.h"
#include "accompaniment/generation_request.h"
#include "core/song_texts.h"
#include "song/chord_codes.h"
#include "song/mixer_table.h"
#include "song/song_chords.h"
#include "accompaniment/trk_file.h"
#include "accompaniment/trk_import.h"
#include "bench/bench_temp_folder.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "vx_bench_paths.h"

using namespace vx;

namespace {

// Times importing, generating and the request-and-reply exchange with Google Benchmark. The
// importing cases share the global Song, which Prepare must set up first, and empty its event
// lists with the clock paused so that each pass meets the same starting state. TrkFile writes the
// import file on its first call and then hands out the same path, so a benchmark function the
// library runs again does not write it again. The generation case works from request text and a
// style file, while the reply case makes its part files once, before the loop, and imports them in
// every pass.
std::string TrkFile() {
  static std::string path;
  if (path.empty()) {
    path = bench::BenchTempFolder("vx_accomp_bench") + "import.TRK";
    std::vector<TTrkRecord> records(100000);
    for (int i = 0; i < 100000; ++i) {
      // Records are 30 ticks apart and last 25, so each note ends 5 ticks before the next starts;
      // the last one begins at 2,999,970, well below the 1 << 30 passed to the imports.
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

// Has to run before anything else that touches Song here; RequestAndReplyOf250Bars then replaces
// the 960 PPQ with its own.
void Prepare() {
  AllocateSharedRecords();
  InitTempoMap();
  InitMeterMap();
  ResetEventLists();
  for (int s = 1; s <= kTrackSlotCount; ++s) Song.TrackVars->PlayState[s] = 2;
  Song.TempoVars->PPQ = 960;
}

void ImportIntoEmptyTrack(benchmark::State& state) {
  const std::string path = TrkFile();
  Prepare();
  for (auto _ : state) {
    state.PauseTiming();
    // Without this reset each pass would import on top of the last one's events, and the track
    // would no longer be empty.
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
    // The walk ends at the recorded tail instead of counting on a null next there. Every event
    // moves by the same 60 ticks, so their order in the list stays as it was.
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next) e->TimeStamp += 60;
    state.ResumeTiming();
    ImportTrkFile(path, 1, 0, 0, 1 << 30, 0, false, -1);
  }
  // Counts the timed import's records alone; the 100,000 laid down while the clock was paused are
  // left out.
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(ImportIntoFullTrack)->Unit(benchmark::kMillisecond);

void GenerateAllPartsOf250Bars(benchmark::State& state) {
  std::string request = "Mode=Song\r\nChorusBegin=1\r\nChorusEnd=250\r\nPartMarker=1,1\r\n";
  const char* chords[] = {"C", "Am7", "Dm7", "G7", "Em", "A7", "F", "G"};
  for (int b = 1; b <= 250; ++b) {
    request += "chord=" + std::to_string(b) + ",1," + chords[b % 8] + "\r\n";
    request += "chord=" + std::to_string(b) + ",3," + chords[(b + 3) % 8] + "\r\n";
    // Bars 1, 17, 33 and so on get a marker, alternating 1 and 2: bar 17 gives 1 + 1 % 2 = 2, bar
    // 33 gives 1 + 2 % 2 = 1.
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
    // Planning is part of the measured time; parsing the request and reading the style are not. A
    // new out in each pass keeps results from piling up.
    gen::TGenerated out;
    gen::GenerateAccompaniment(q, style, plan, out);
    gen::GenerateSoloist(q, plan, out);
    // Restarted in each pass, so the counter shows the records of one generation and not a sum
    // over all iterations.
    notes = 0;
    for (const auto& p : out.Parts) notes += p.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["records"] = static_cast<double>(notes);
}
BENCHMARK(GenerateAllPartsOf250Bars)->Unit(benchmark::kMillisecond);

void RequestAndReplyOf250Bars(benchmark::State& state) {
  Prepare();
  // Must agree with song.Ppq below, so Prepare's 960 is overridden.
  Song.TempoVars->PPQ = 480;
  InitMixerTable();
  const char* names[] = {"C", "Am7", "Dm7", "G7", "Em", "A7", "F", "G"};
  ClearSongChordArrays();
  for (int b = 0; b < 250; ++b) {
    uint16_t c = 0, d = 0;
    ParseChordText(names[b % 8], c, d);
    // A bar takes four chord slots, and the first and third are filled: b = 249 writes slots 996
    // and 998.
    SongChords[b * 4] = c;
    ParseChordText(names[(b + 3) % 8], c, d);
    SongChords[b * 4 + 2] = c;
  }
  UpdateLastChordSlot();
  TGenSongView song;
  song.Ppq = 480;
  song.BarMeters.assign(256, TBarMeter{});
  song.ChorusBegin = 1;
  song.ChorusEnd = 250;
  TSectionPlan plan;
  PlanGeneration(song, plan, "BRISKSTD.STY", 0);
  SetSectionBounds(song, plan, 1);
  TGenRequestInputs in;
  in.SongStyleFile = "BRISKSTD.STY";
  // The reply's five parts, generated once from the request the writer makes.
  TGenRequestState first;
  std::string text;
  for (const std::string& l : WriteGenerationRequest(in, song, plan, first)) text += l + "\r\n";
  gen::TRequest q;
  std::string error;
  gen::ParseRequest(text, q, error);
  gen::TStyle style;
  gen::ReadStyleFile(std::string(VX_BUILD_DIR) + "/HN/STYLES/BRISKSTD.STY", style, error);
  const gen::TSongPlan generated = gen::MakePlan(q, style);
  gen::TGenerated out;
  gen::GenerateAccompaniment(q, style, generated, out);
  const char* keys[] = {"HNBass", "HNDrums", "HNPiano", "HNGuitar", "HNStrings"};
  std::vector<std::string> reply;
  size_t records = 0;
  // keys[p] names Parts[p], so the order of the keys has to follow the order of the generated
  // parts.
  for (int p = 0; p < 5; ++p) {
    const std::string path = bench::BenchTempFolder("vx_accomp_bench") + keys[p] + ".TRK";
    WriteTrkFile(path, out.Parts[p]);
    reply.push_back(std::string(keys[p]) + "=" + path);
    records += out.Parts[p].size();
  }
  TReplyContext context;
  context.ExchangeFolder = "/tmp/";
  context.SectionLastBar = 250;
  context.SongHasEnding = false;
  TReplyOps ops;
  ops.IsTrackSelected = [](int) { return true; };
  for (auto _ : state) {
    state.PauseTiming();
    ResetEventLists();
    // Mixer entries and names are put back along with the event lists, so that no pass sees what
    // the previous import left on the tracks.
    for (int t = 1; t <= 48; ++t) {
      ResetMixerTrackEntries(Song.MixerTable, t, 1);
      TrackNames[t].clear();
    }
    state.ResumeTiming();
    // A new state each time, as with first above, so nothing carries over between requests.
    TGenRequestState s;
    benchmark::DoNotOptimize(WriteGenerationRequest(in, song, plan, s));
    TReplyResults results;
    ImportGenerationReply(reply, context, results, ops);
  }
  // Removed only after the loop, since every pass imports the same files; the path is what follows
  // the first '='.
  for (const std::string& l : reply) ::unlink(l.substr(l.find('=') + 1).c_str());
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(RequestAndReplyOf250Bars)->Unit(benchmark::kMillisecond);

}  // namespace
