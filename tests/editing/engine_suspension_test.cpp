#include "editing/engine_suspension.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

// The engine's side of the switch as the engine library keeps it: a tick
// marks itself busy, then looks at the switch, and walks only when it is set;
// the program's wait returns once no such tick is running.
std::atomic<bool> TickBusy{false};
std::atomic<bool> StopWalker{false};
std::atomic<long> TicksWalked{0};

void WaitForTickToEnd() {
  while (TickBusy.load(std::memory_order_seq_cst)) std::this_thread::yield();
}

void EngineTick() {
  // This store has to come before the load of the switch in one total order. With weaker ordering
  // a tick could still read the switch as on while the waiting thread reads TickBusy as false.
  TickBusy.store(true, std::memory_order_seq_cst);
  if (!Song.Switches->EngineActive.load(std::memory_order_seq_cst)) {
    TickBusy.store(false, std::memory_order_release);
    return;
  }
  // Walk every track from its cursor to its last event, reading each node as
  // the scheduler reads events it plays.
  long sum = 0;
  for (int slot = 1; slot <= kSongTrackCount; ++slot) {
    EvPntr e = Song.TrackEventCursors[slot];
    const EvPntr last = Song.TrackEventTails[slot];
    if (!Song.TrackEventHeads[slot] || !e) continue;
    for (;;) {
      sum += e->TimeStamp + e->ByteB + e->ByteC + e->Dur;
      if (e == last || !e->next) break;
      e = e->next;
    }
  }
  // Making the count depend on sum keeps the node reads from being dropped as unused. Relaxed
  // order is enough, as the total is read only after the join.
  TicksWalked.fetch_add(sum >= 0 ? 1 : 0, std::memory_order_relaxed);
  TickBusy.store(false, std::memory_order_release);
}

class EngineSuspensionTest : public test::EditingTest {};

TEST_F(EngineSuspensionTest, EditsUnderTheSwitchNeverMeetTheEngineWalking) {
  EngineEditHooks.WaitForEngineIdle = WaitForTickToEnd;
  for (int slot = 1; slot <= 4; ++slot)
    for (int i = 0; i < 200; ++i) Add(slot, i * 10, 0x90, static_cast<uint8_t>(40 + i % 40));
  ChaseAllTracks(0);
  Song.Switches->EngineActive = true;
  StopWalker = false;
  TicksWalked = 0;
  std::thread engine([] {
    while (!StopWalker.load()) EngineTick();
  });
  // The fixed seed repeats the same edits on each run; only the interleaving with the engine
  // thread varies.
  std::mt19937 rng(5);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < 300; ++i) {
    const int slot = pick(1, 4);
    const int32_t from = pick(0, 2000);
    switch (i % 4) {
      case 0:
        DeleteTrackEventsInRange(from, from + pick(0, 300), slot, false);
        break;
      case 1:
        SlideTrackEvents(slot, pick(-200, 200), from, false, from + 400);
        break;
      case 2: {
        // Holds the suspension to the closing brace, so the twenty inserts and the chase form one
        // edit to the engine.
        TEngineOffLists engineOff;
        for (int k = 0; k < 20; ++k) Add(slot, pick(0, 2000), 0x90, 60);
        ChaseAllTracks(0);
        break;
      }
      default:
        ASSERT_TRUE(AddUndoLevel(kUndoGeneric, true, 0));
        DeleteTrackEventsInRange(0, 500, slot, false);
        ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
        break;
    }
    EXPECT_TRUE(Song.Switches->EngineActive.load()) << "the switch is restored after each edit";
    if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  StopWalker = true;
  // The join must come before TearDown, which takes down the undo history and hooks.
  engine.join();
  EXPECT_GT(TicksWalked.load(), 0);
  EXPECT_EQ(EngineSuspensionDepth(), 0);
}

TEST_F(EngineSuspensionTest, WithoutTheEnginesWaitARunningClockIsStopped) {
  static int stops = 0;
  stops = 0;
  EngineEditHooks.StopPlayback = [](bool afterRecord) {
    EXPECT_FALSE(afterRecord);
    ++stops;
    Song.Switches->ClockRunning = false;
  };
  Song.Switches->EngineActive = true;
  Add(1, 0, 0x90, 60);
  DeleteTrackEventsInRange(0, 10, 1, false);
  EXPECT_EQ(stops, 0) << "a stopped clock needs no stop";
  Add(1, 0, 0x90, 60);
  // The hook clears ClockRunning, so the outer and inner suspensions together add just one stop.
  Song.Switches->ClockRunning = true;
  {
    TEngineOffLists outer;
    EXPECT_FALSE(Song.Switches->EngineActive.load());
    DeleteTrackEventsInRange(0, 10, 1, false);
    EXPECT_FALSE(Song.Switches->EngineActive.load()) << "an inner suspension leaves the switch to the outer one";
  }
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(Song.Switches->EngineActive.load());
}

TEST_F(EngineSuspensionTest, UndoWhilePlayingStopsPlaybackFirst) {
  static bool stopped = false;
  stopped = false;
  EngineEditHooks.WaitForEngineIdle = [] {};
  EngineEditHooks.StopPlayback = [](bool) {
    stopped = true;
    Song.Switches->ClockRunning = false;
  };
  // The level is taken while slot 1 is empty, so undo must bring back a null head.
  ASSERT_TRUE(AddUndoLevel(kUndoQuantize, false, 0));
  Add(1, 0, 0x90, 60);
  Song.Switches->ClockRunning = true;
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_TRUE(stopped);
  EXPECT_EQ(Song.TrackEventHeads[1], nullptr);
}

}  // namespace
}  // namespace vx
