// The karaoke window's hot paths: CD+G catch-up after the song jumps back
// (60 s to 10 s: 3,000 packets; 10 min to 9:59: 179,700 packets, the whole
// file replayed from its start), and one screen output of the window at
// 600 x 432 with the drifting background picture and the outline.
// Run on one core, e.g. taskset -c 0 build/karaoke_bench.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>

#include "bench/bench_temp_folder.h"
#include "tests/views/performance/cdg_test_writer.h"
#include "views/performance/cdg_decoder.h"
#include "views/performance/ui/kar_form.h"

namespace {

using namespace vx;

// Ten minutes of karaoke: colour tables, then a tile every tenth packet over
// the screen, a scroll every 1,000 packets, the rest empty as on a disc.
const std::string& KaraokeFile() {
  static std::string path;
  if (!path.empty()) return path;
  path = bench::BenchTempFolder("vx_karaoke_bench") + "karaoke.cdg";
  test::TCdgWriter w;
  w.MemoryPreset(1);
  w.BorderPreset(2);
  w.Colours(0, {{0, 0, 0}, {0, 0, 4}, {0, 0, 8}, {1, 1, 1}, {15, 15, 0}, {0, 0, 12}, {4, 4, 4}, {5, 5, 5}});
  w.Colours(8, {{6, 6, 6}, {15, 0, 0}, {7, 7, 7}, {8, 8, 8}, {0, 15, 0}});
  const size_t total = 600 * kCdgPacketsPerSecond;
  for (size_t i = w.packets.size(); i < total; ++i) {
    if (i % 1000 == 0) w.Scroll(true, 1, 0x20 | (i / 1000) % 6, (i / 1000) % 12);
    else if (i % 10 == 0) w.Tile(4, static_cast<uint8_t>(i % 16), static_cast<uint8_t>(i / 10 % 18), static_cast<uint8_t>(i / 180 % 50), {0b101010, 0b010101, 0b111000, 0b000111, 0b110011, 0b001100, 0b101010, 0b010101, 0b111000, 0b000111, 0b110011, 0b001100});
    else w.packets.push_back(TCdgPacket{});
  }
  w.Write(path);
  return path;
}

void CatchUpBack(benchmark::State& state, double fromMs, double toMs) {
  TCdgPlayer p;
  if (!p.Open(KaraokeFile())) {
    state.SkipWithError("no file");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    p.Advance(fromMs);
    state.ResumeTiming();
    p.Advance(toMs);
    benchmark::DoNotOptimize(p.Decoder.Pixels.data());
  }
  state.counters["packets"] = p.PacketsDone;
}

void BM_CdgBackFrom60sTo10s(benchmark::State& state) { CatchUpBack(state, 60000, 10000); }
BENCHMARK(BM_CdgBackFrom60sTo10s)->Unit(benchmark::kMillisecond);

void BM_CdgBackFrom10minTo959(benchmark::State& state) { CatchUpBack(state, 600000, 599000); }
BENCHMARK(BM_CdgBackFrom10minTo959)->Unit(benchmark::kMillisecond);

void BM_KaraokeScreenOutput600x432(benchmark::State& state) {
  TKarForm w;
  w.resize(600, 432);
  if (!w.Player.Open(KaraokeFile())) {
    state.SkipWithError("no file");
    return;
  }
  // Each call is 100 ms of song on: 30 packets decoded and one screen output.
  double ms = 1000;
  for (auto _ : state) {
    w.DrawKarPB(ms);
    ms += 100;
    if (ms > 590000) ms = 1000;
    benchmark::DoNotOptimize(w.Frame().constBits());
  }
}
BENCHMARK(BM_KaraokeScreenOutput600x432)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
