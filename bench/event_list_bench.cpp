// Event lists at song scale: a million events inserted in time order, merged
// as a shuffled batch through the scratch list, chased, and freed. Counters
// give the time per event and the memory the node pool holds per event.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/event_pool.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"

namespace vx {
namespace {

constexpr int kEvents = 1000000;

void FreshSong() {
  static bool ready = false;
  if (!ready) {
    AllocateSharedRecords();
    InitTempoMap();
    InitMeterMap();
    InitTextPool();
    ready = true;
  }
  ResetEventLists();
  for (int s = 1; s <= kTrackSlotCount; ++s) Song.TrackVars->PlayState[s] = 2;
  Song.TimeVars->EndTick = 0;
  Song.TimeVars->CurrentTick = 0;
}

void FreeAllSlots() {
  for (int s = 1; s <= kTrackSlotCount; ++s) FreeTrackEvents(s);
  TotalEventCount = 0;
  RecountMidiTracks();
}

long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void ReportMemory(benchmark::State& state, size_t events) {
  const TEventPoolStats st = EventPoolStats();
  state.counters["pool_bytes_per_event"] = static_cast<double>(st.PeakBytesHeld) / events;
  state.counters["node_bytes"] = static_cast<double>(kPoolNodeSize);
  state.counters["max_rss_MiB"] = MaxRssKb() / 1024.0;
}

// InsertEvent one at a time, in time order, spread over the 48 song tracks.
void BM_InsertInTimeOrder(benchmark::State& state) {
  FreshSong();
  ResetEventPoolPeak();
  for (auto _ : state) {
    for (int i = 0; i < kEvents; ++i)
      InsertEvent(1 + i % kSongTrackCount, 0x90, 60, 100, i / 8, 10, false);
    state.PauseTiming();
    const bool ok = TotalEventCount == kEvents;
    ReportMemory(state, kEvents);
    FreeAllSlots();
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("event count is wrong");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(kEvents) * state.iterations());
}
BENCHMARK(BM_InsertInTimeOrder)->Unit(benchmark::kMillisecond)->Iterations(3);

// A shuffled batch: nodes made in random time order, sorted and linked as
// time-ordered scratch lists, and merged into 96 slots that already hold
// events at every other tick.
void BM_MergeShuffledBatch(benchmark::State& state) {
  FreshSong();
  ResetEventPoolPeak();
  std::mt19937 rng(7);
  std::vector<EvPntr> batch(kEvents / 2);
  for (auto _ : state) {
    state.PauseTiming();
    for (int s = 1; s <= kTrackSlotCount; ++s) {
      for (int i = 0; i < kEvents / 2 / kTrackSlotCount; ++i) {
        EvPntr e = nullptr;
        AllocEvRec(e, kEvRecSize);
        e->EventType = 0x90;
        e->TimeStamp = 2 * i;
        if (!ScratchHead)
          ScratchHead = e;
        else
          ScratchTail->next = e;
        ScratchTail = e;
        ++Song.TrackVars->EventCount[s];
        ++TotalEventCount;
      }
      MergeScratchIntoTrack(s, false);
    }
    state.ResumeTiming();
    std::uniform_int_distribution<int32_t> tick(0, kEvents / kTrackSlotCount);
    for (EvPntr& e : batch) {
      AllocEvRec(e, kEvRecSize);
      e->EventType = 0x91;
      e->TimeStamp = tick(rng);
      e->ByteB = static_cast<uint8_t>(1 + rng() % kTrackSlotCount);  // its slot, for the sort
    }
    std::stable_sort(batch.begin(), batch.end(), [](EvPntr a, EvPntr b) {
      return a->ByteB != b->ByteB ? a->ByteB < b->ByteB : a->TimeStamp < b->TimeStamp;
    });
    for (size_t i = 0; i < batch.size();) {
      const int slot = batch[i]->ByteB;
      size_t j = i;
      ScratchHead = batch[i];
      for (; j + 1 < batch.size() && batch[j + 1]->ByteB == slot; ++j) batch[j]->next = batch[j + 1];
      ScratchTail = batch[j];
      Song.TrackVars->EventCount[slot] += static_cast<int32_t>(j - i + 1);
      TotalEventCount += static_cast<int32_t>(j - i + 1);
      MergeScratchIntoTrack(slot, true);
      i = j + 1;
    }
    state.PauseTiming();
    const int32_t events = TotalEventCount;
    const bool ok = events == kEvents / 2 / kTrackSlotCount * kTrackSlotCount + kEvents / 2;
    ReportMemory(state, events);
    FreeAllSlots();
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("event count is wrong");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(kEvents / 2) * state.iterations());
}
BENCHMARK(BM_MergeShuffledBatch)->Unit(benchmark::kMillisecond)->Iterations(3);

void FillSong() {
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    for (int i = 0; i < kEvents / kTrackSlotCount + (s <= kEvents % kTrackSlotCount); ++i) {
      EvPntr e = nullptr;
      AllocEvRec(e, kEvRecSize);
      e->EventType = 0x90;
      e->TimeStamp = i * 4;
      if (!ScratchHead)
        ScratchHead = e;
      else
        ScratchTail->next = e;
      ScratchTail = e;
      ++Song.TrackVars->EventCount[s];
      ++TotalEventCount;
    }
    MergeScratchIntoTrack(s, false);
  }
}

// Every slot's cursor to a tick in the middle of a million-event song.
void BM_ChaseAllSlots(benchmark::State& state) {
  FreshSong();
  FillSong();
  const int32_t middle = (kEvents / kTrackSlotCount) * 2;
  for (auto _ : state) {
    ChaseAllTracks(middle);
    benchmark::DoNotOptimize(Song.TrackEventCursors[kTrackSlotCount]);
  }
  state.counters["events"] = TotalEventCount;
  FreeAllSlots();
}
BENCHMARK(BM_ChaseAllSlots)->Unit(benchmark::kMillisecond);

// Freeing every slot of a million-event song.
void BM_FreeAllSlots(benchmark::State& state) {
  FreshSong();
  for (auto _ : state) {
    state.PauseTiming();
    FillSong();
    state.ResumeTiming();
    FreeAllSlots();
  }
  state.SetItemsProcessed(int64_t(kEvents) * state.iterations());
  state.counters["slabs_left"] = static_cast<double>(EventPoolStats().Slabs);
}
BENCHMARK(BM_FreeAllSlots)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vx
