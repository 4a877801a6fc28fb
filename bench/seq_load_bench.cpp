// Loads a native song file of 16 tracks and 1,000,000 events (notes,
// controllers and a lyric every 50 events) and reports events per second of
// CPU time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/song_file_io.h"
#include "platform/paths.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_reader.h"

namespace {

// Builds a complete song file in memory from small byte-string helpers, writes it to the temporary
// folder once, and then times repeated loads of it. Items nest in chunks, and every chunk carries
// its length in front, so a body is finished before Chunk wraps it. The song records must be
// allocated and initialised before the first load, and the lists and text pool are emptied between
// loads.
constexpr int kEvents = 1000000;
constexpr int kTracks = 16;

// Seven bits per byte, highest group first, with the top bit set on all but the last byte. 480 is
// 3 * 128 + 96 and becomes 83 60 in hex; zero still gives one byte.
std::string VarLen(uint32_t v) {
  std::string out(1, char(v & 0x7F));
  while (v >>= 7) out.insert(out.begin(), char(0x80 | (v & 0x7F)));
  return out;
}
std::string BigEndian(uint32_t v, int n) {
  std::string out;
  for (int i = n - 1; i >= 0; --i) out.push_back(char(v >> (8 * i)));
  return out;
}
std::string Item(uint8_t item, const std::string& payload) {
  return VarLen(0) + char(0xFF) + char(item) + VarLen(uint32_t(payload.size())) + payload;
}
// The length covers the body alone, not the tag or the length field itself.
std::string Chunk(const std::string& body) { return "TtTt" + BigEndian(uint32_t(body.size()), 4) + body; }

// The file's bytes: the header, the song chunk and one chunk per track.
std::string SongBytes() {
  std::string file(vx::kSeqMagic, 18);
  // The 6 is the size of the three 2-byte fields after it. The chunk count is 17: the song chunk
  // and 16 tracks.
  file += BigEndian(6, 4) + BigEndian(vx::kSeqFormat, 2) + BigEndian(kTracks + 1, 2) + BigEndian(480, 2);
  file += Chunk(Item(150, "Bench") + Item(81, BigEndian(500000, 3)) + Item(47, ""));
  for (int t = 1; t <= kTracks; ++t) {
    std::string body = Item(128, BigEndian(uint32_t(t), 2));
    for (int i = 0; i < kEvents / kTracks; ++i) {
      // Tested first, so a lyric takes the place of whatever note or controller i would have
      // given.
      if (i % 50 == 49) {
        body += Item(5, "la" + std::to_string(i));
      } else if (i % 4 == 3) {
        body += VarLen(0) + char(0xB0 | (t - 1)) + char(7) + char(i % 128);
      } else {
        // No note-off is written, so each turn of the loop adds exactly one event and a track gets
        // 62,500.
        body += VarLen(60) + char(0x90 | (t - 1)) + char(36 + i % 48) + char(100) + VarLen(50);
      }
    }
    file += Chunk(body + Item(47, ""));
  }
  return file;
}

void BM_LoadSeqFile(benchmark::State& state) {
  vx::AllocateSharedRecords();
  vx::InitTempoMap();
  vx::InitMeterMap();
  vx::InitTextPool();
  vx::Song.TempoVars->PPQ = 480;
  const std::string path = vx::TempFolderPath() + "seq_load_bench.SEQ";
  {
    const std::string bytes = SongBytes();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any load opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  for (auto _ : state) {
    // Emptying the lists from the previous load is kept out of the timing.
    state.PauseTiming();
    vx::ResetEventLists();
    vx::ClearTextPool();
    state.ResumeTiming();
    std::string file = path;
    // The limit is 999,984, which tolerates one event fewer per track.
    if (!vx::LoadSEQFile(file, false, false) || vx::TotalEventCount < kEvents - kTracks)
      state.SkipWithError("load failed");
  }
  state.counters["events_per_second"] =
      benchmark::Counter(double(kEvents) * double(state.iterations()), benchmark::Counter::kIsRate);
  vx::ResetEventLists();
  vx::ClearTextPool();
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadSeqFile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
