#include "platform/mmtimer.h"
#include "platform/mmtimer_rest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace vx {
namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits for a state the timer thread reaches; the limit only keeps a broken
// timer from hanging the run.
bool AwaitState(const std::function<bool()>& reached) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!reached()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    SleepMs(1);
  }
  return true;
}

struct TTimerProbe {
  std::atomic<int> Calls{0};
  std::atomic<int> Inside{0};
  std::atomic<bool> Overlapped{false};
  std::atomic<bool> Finished{false};
  std::atomic<int64_t> WorstLateUs{0};
  int64_t LastDeadline = 0;  // written by the callback only
  std::atomic<bool> OffGrid{false};
  int64_t PeriodUs = 0;
  int WorkMs = 0;
  bool KillSelf = false;  // set before the timer starts: the first call kills its own timer
};

void CALLBACK_Probe(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* p = reinterpret_cast<TTimerProbe*>(user);
  if (p->Inside.fetch_add(1) != 0) p->Overlapped = true;
  int64_t deadline = CurrentTimerDeadline();
  int64_t late = MicroTime() - deadline;
  // Deadlines stay on the period's grid even when a late wake-up drops one.
  if (p->PeriodUs && p->LastDeadline) {
    int64_t step = deadline - p->LastDeadline;
    if (step <= 0 || step % p->PeriodUs != 0) p->OffGrid = true;
  }
  p->LastDeadline = deadline;
  if (late > p->WorstLateUs) p->WorstLateUs = late;
  p->Calls++;
  if (p->KillSelf) {
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  }
  if (p->WorkMs) SleepMs(p->WorkMs);
  p->Finished = true;
  p->Inside.fetch_sub(1);
}

TEST(MmTime, TimeGetTimeFollowsTheMicrosecondClock) {
  int64_t before = MicroTime() / 1000;
  uint32_t t = timeGetTime();
  int64_t after = MicroTime() / 1000;
  EXPECT_LE(static_cast<uint32_t>(t - static_cast<uint32_t>(before)), static_cast<uint32_t>(after - before));
  TIMECAPS caps{};
  ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}

TEST(MmTimer, PeriodicCallbacksKeepThePeriod) {
  TTimerProbe p;
  p.PeriodUs = 10000;
  const int64_t start = MicroTime();
  UINT id = timeSetEvent(10, 5, CALLBACK_Probe, reinterpret_cast<DWORD_PTR>(&p), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  SleepMs(400);
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  const int64_t elapsed = MicroTime() - start;
  // One call per 10 ms that passed; a loaded machine may drop some, never add any.
  EXPECT_FALSE(p.OffGrid.load());
  EXPECT_GE(p.Calls.load(), 10);
  EXPECT_LE(p.Calls.load(), elapsed / 10000 + 1);
  EXPECT_FALSE(p.Overlapped.load());
  EXPECT_GE(p.WorstLateUs.load(), 0) << "a callback ran before its deadline";
}

TEST(MmTimer, SlowCallbackNeverOverlapsItselfNorBursts) {
  TTimerProbe p;
  p.WorkMs = 4;  // longer than the period
  UINT id = timeSetEvent(1, 1, CALLBACK_Probe, reinterpret_cast<DWORD_PTR>(&p), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  SleepMs(200);
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_FALSE(p.Overlapped.load());
  EXPECT_GE(p.Calls.load(), 10);
  EXPECT_LE(p.Calls.load(), 200 / 4 + 2);
}

TEST(MmTimer, KillWaitsForTheRunningCallback) {
  TTimerProbe p;
  p.WorkMs = 80;
  UINT id = timeSetEvent(5, 1, CALLBACK_Probe, reinterpret_cast<DWORD_PTR>(&p), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  while (p.Calls.load() == 0) SleepMs(1);
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_TRUE(p.Finished.load()) << "kill returned while the callback still ran";
  int calls = p.Calls.load();
  SleepMs(50);
  EXPECT_EQ(p.Calls.load(), calls) << "a callback ran after the kill";
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MmTimer, KillFromItsOwnCallbackStopsIt) {
  TTimerProbe p;
  p.WorkMs = 5;
  p.KillSelf = true;
  UINT id = timeSetEvent(2, 1, CALLBACK_Probe, reinterpret_cast<DWORD_PTR>(&p), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  // The kill inside the first call removes the event at once; once that call
  // has returned no other can follow.
  ASSERT_TRUE(AwaitState([&] { return p.Finished.load(); }));
  EXPECT_FALSE(TimerEventExists(id));
  EXPECT_EQ(p.Calls.load(), 1);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(MmTimer, OneShotRunsOnceAndRefusesBadArguments) {
  TTimerProbe p;
  UINT id = timeSetEvent(20, 1, CALLBACK_Probe, reinterpret_cast<DWORD_PTR>(&p), TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  // After its call the one-shot event removes itself; nothing calls it again.
  ASSERT_TRUE(AwaitState([&] { return !TimerEventExists(id); })) << "a finished one-shot event is gone";
  EXPECT_EQ(p.Calls.load(), 1);
  EXPECT_TRUE(p.Finished.load());
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
  EXPECT_EQ(timeSetEvent(0, 1, CALLBACK_Probe, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(10, 1, nullptr, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(10, 1, CALLBACK_Probe, 0, TIME_PERIODIC | 0x10), 0u);
}

TEST(MmTimer, KillingASleepingLongTimerEndsItBeforeItsFirstCall) {
  TTimerProbe p;
  UINT id = timeSetEvent(5000, 1, CALLBACK_Probe, reinterpret_cast<DWORD_PTR>(&p), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  SleepMs(20);
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_EQ(p.Calls.load(), 0);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM) << "the killed timer is gone";
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

struct TRestProbe {
  std::atomic<uint32_t> Word{0};
  std::atomic<int> Calls{0};
  std::atomic<bool> Rest{true};
  std::atomic<bool> WakeInside{false};  // work arrives between the look and the rest
};

void CALLBACK_Rest(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* p = reinterpret_cast<TRestProbe*>(user);
  const uint32_t seen = p->Word.load();
  p->Calls++;
  if (p->WakeInside.exchange(false)) WakeRestingTimer(&p->Word);
  if (p->Rest) RestTimerUntilWoken(&p->Word, seen);
}

bool WaitForCalls(const TRestProbe& p, int atLeast) {
  for (int i = 0; i < 2000 && p.Calls.load() < atLeast; ++i) SleepMs(1);
  return p.Calls.load() >= atLeast;
}

// A callback with nothing to do rests its timer: no calls until the word is
// changed, then one at once; a change made after the callback looked (but
// before it rests) is not lost; a resting timer is killed at once.
TEST(MmTimer, ARestingTimerWaitsForItsWordAndLosesNoWake) {
  TRestProbe p;
  UINT id = timeSetEvent(2, 1, CALLBACK_Rest, reinterpret_cast<DWORD_PTR>(&p), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitForCalls(p, 1));
  SleepMs(40);  // twenty periods at rest
  EXPECT_EQ(p.Calls.load(), 1);

  WakeRestingTimer(&p.Word);
  ASSERT_TRUE(WaitForCalls(p, 2));
  SleepMs(20);
  EXPECT_EQ(p.Calls.load(), 2);

  // Woken while it still looked: it calls again instead of resting.
  p.WakeInside = true;
  WakeRestingTimer(&p.Word);
  ASSERT_TRUE(WaitForCalls(p, 4));
  SleepMs(20);
  EXPECT_EQ(p.Calls.load(), 4);

  // Working again: periodic calls.
  p.Rest = false;
  WakeRestingTimer(&p.Word);
  ASSERT_TRUE(WaitForCalls(p, 10));

  // Resting again, then killed: the kill ends the rest (it would hang otherwise).
  p.Rest = true;
  const int before = p.Calls.load();
  ASSERT_TRUE(WaitForCalls(p, before + 1));
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_EQ((p.Word.load() & 1u), 0u) << "no thread rests on the word any more";
}

}  // namespace
}  // namespace vx
