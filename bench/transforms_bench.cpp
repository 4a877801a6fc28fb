// Quantize, Length and Transpose over one track of 1,000,000 notes, each as a
// ratio to one plain walk of the same list timed in the same run (counter
// "ratio_to_walk"; target: at most 5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "editing/data_filter.h"
#include "editing/length_fill_overlap.h"
#include "editing/note_transforms.h"
#include "editing/quantize.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"

namespace vx {
namespace {

constexpr int kNotes = 1000000;
constexpr int32_t kEnd = 16777215;

void BuildSong() {
  static bool ready = false;
  if (!ready) {
    AllocateSharedRecords();
    InitTempoMap();
    InitMeterMap();
    InitTextPool();
    InitDataFilters();
    ready = true;
  }
  ResetEventLists();
  for (int s = 1; s <= kTrackSlotCount; ++s) Song.TrackVars->PlayState[s] = 2;
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->CurrentTrack = 1;
  Song.TempoVars->PPQ = 480;
  // Notes 16 ticks apart, a little off the sixteenth grid.
  for (int i = 0; i < kNotes; ++i)
    InsertEvent(1, 0x90, static_cast<uint8_t>(36 + i % 48), 100, i * 16 + (i % 7), 60, false);
}

double WalkSeconds() {
  const auto t0 = std::chrono::steady_clock::now();
  uint64_t sum = 0;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next) sum += e->ByteB + e->TimeStamp;
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <typename Op>
void RunAgainstWalk(benchmark::State& state, Op op) {
  BuildSong();
  double walk = 1e9, total = 0, best = 1e9;
  int64_t runs = 0;
  for (auto _ : state) {
    walk = std::min(walk, WalkSeconds());
    const auto t0 = std::chrono::steady_clock::now();
    op(runs);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    total += s;
    best = std::min(best, s);
    ++runs;
  }
  // Fastest against fastest (the machine is shared), and the mean.
  state.counters["ratio_to_walk"] = best / walk;
  state.counters["mean_ratio"] = total / runs / walk;
  state.counters["walk_ms"] = walk * 1000;
  ResetEventLists();
}

void BM_Quantize(benchmark::State& state) {
  RunAgainstWalk(state, [](int64_t) { QuantizeEvents(0, kEnd, 120, 100, true, true, false, false); });
}
void BM_Length(benchmark::State& state) {
  RunAgainstWalk(state, [](int64_t run) { ChangeLengths(0, kEnd, true, true, false, run % 2 ? 50.0 : 200.0); });
}
void BM_Transpose(benchmark::State& state) {
  RunAgainstWalk(state, [](int64_t run) { TransposeEvents(run % 2 ? -3 : 3, 0, kEnd, false); });
}

BENCHMARK(BM_Quantize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Length)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_Transpose)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
}  // namespace vx
