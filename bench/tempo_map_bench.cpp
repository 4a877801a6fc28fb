// Tick/millisecond conversions walking forward through a song whose tempo map
// holds many changes: each conversion should cost the same however long the
// map is, since the chases walk on from where they stopped.
#include <benchmark/benchmark.h>

#include <mutex>

#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace {

using namespace vx;

constexpr int32_t kTicksPerChange = 240;

// A map of n changes every 240 ticks, built the way a song reader does.
void BuildMap(int64_t n) {
  AllocateSharedRecords();
  InitTempoMap();
  TempoRec* last = TempoHead;
  for (int64_t i = 1; i < n; ++i) {
    TempoRec* r = AllocTempoRec();
    r->Tempo = 60.0 + static_cast<double>(i % 120);
    r->Time = static_cast<int32_t>(i * kTicksPerChange);
    last->next = r;
    last = r;
  }
  TempoTail = last;
  RecalcTempoMapMs();
}

// Forward through the song in steps of 7 ticks, starting over at its end.
void BM_TickToMsForward(benchmark::State& state) {
  BuildMap(state.range(0));
  const int32_t end = TempoTail->Time + kTicksPerChange;
  int32_t tick = 0;
  for (auto _ : state) {
    ChaseTempoToTick(tick);
    benchmark::DoNotOptimize(TickToMs(tick));
    tick += 7;
    if (tick >= end) tick = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TickToMsForward)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_MsToTickForward(benchmark::State& state) {
  BuildMap(state.range(0));
  const int32_t end = static_cast<int32_t>(TempoTail->Ms) + 1000;
  int32_t ms = 0;
  std::lock_guard<std::mutex> lock(TempoLock);
  for (auto _ : state) {
    ChaseTempoSegmentByMs(ms);
    benchmark::DoNotOptimize(SegmentMsToTick(ms));
    ms += 5;
    if (ms >= end) ms = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MsToTickForward)->Arg(1000)->Arg(10000)->Arg(100000);

// For comparison: the same forward walk when every chase starts from the head.
void BM_TickToMsFromHead(benchmark::State& state) {
  BuildMap(state.range(0));
  const int32_t end = TempoTail->Time + kTicksPerChange;
  int32_t tick = 0;
  for (auto _ : state) {
    TempoMapChanged();
    ChaseTempoToTick(tick);
    benchmark::DoNotOptimize(TickToMs(tick));
    tick += 7919;
    if (tick >= end) tick -= end;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TickToMsFromHead)->Arg(1000)->Arg(10000);

}  // namespace
