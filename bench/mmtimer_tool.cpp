// Runs the multimedia periodic timer at 10 ms and at 1 ms, ten seconds each
// (or the seconds given as the first argument), and prints how late each
// wake-up came after its deadline: median, 99th percentile and maximum.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/mmtimer.h"

namespace {

// The timer callback fills this while RunPeriod sleeps. Us gets its full size before the timer
// starts, so the callback never allocates; Count says how many of its entries are real.
struct TLateness {
  std::vector<int64_t> Us;
  std::atomic<size_t> Count{0};
};

void OnTick(vx::UINT, vx::UINT, vx::DWORD_PTR user, vx::DWORD_PTR, vx::DWORD_PTR) {
  auto* l = reinterpret_cast<TLateness*>(user);
  const int64_t late = vx::MicroTime() - vx::CurrentTimerDeadline();
  size_t i = l->Count.load(std::memory_order_relaxed);
  if (i < l->Us.size()) {
    // The entry is written before Count is raised with release order, so a reader that sees the
    // new count also sees the value.
    l->Us[i] = late;
    l->Count.store(i + 1, std::memory_order_release);
  }
}

int64_t Percentile(const std::vector<int64_t>& sorted, double p) {
  if (sorted.empty()) return 0;
  // Rounds to the nearest rank: with 1000 samples, p = 0.99 gives 989.51, cut to index 989.
  size_t i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

bool RunPeriod(unsigned periodMs, double seconds) {
  TLateness l;
  // Ten seconds at 10 ms give 1000 + 16 = 1016 slots; OnTick drops wake-ups beyond that.
  l.Us.resize(static_cast<size_t>(seconds * 1000.0 / periodMs) + 16);
  vx::timeBeginPeriod(1);
  vx::UINT id = vx::timeSetEvent(periodMs, 1, OnTick, reinterpret_cast<vx::DWORD_PTR>(&l), vx::TIME_PERIODIC);
  if (!id) {
    std::printf("period %2u ms: the timer could not be set\n", periodMs);
    return false;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  vx::timeKillEvent(id);
  vx::timeEndPeriod(1);
  // Slots past Count still hold the zeros of resize and would pull the percentiles down.
  std::vector<int64_t> s(l.Us.begin(), l.Us.begin() + static_cast<long>(l.Count.load()));
  std::sort(s.begin(), s.end());
  const size_t expected = static_cast<size_t>(seconds * 1000.0 / periodMs);
  std::printf("period %2u ms: %zu wake-ups (%zu deadlines)  lateness median %.3f ms  p99 %.3f ms  max %.3f ms\n",
              periodMs, s.size(), expected, Percentile(s, 0.5) / 1000.0, Percentile(s, 0.99) / 1000.0,
              (s.empty() ? 0 : s.back()) / 1000.0);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  if (seconds <= 0) seconds = 10.0;
  bool ok = RunPeriod(10, seconds);
  // RunPeriod stands left of && so that the 1 ms run happens even when the first one failed.
  ok = RunPeriod(1, seconds) && ok;
  const int rt = vx::TimerRealtimeState();
  std::printf("timer thread priority: %s\n", rt == 1 ? "real-time (SCHED_FIFO)" : "normal (real-time refused)");
  return ok ? 0 : 1;
}
