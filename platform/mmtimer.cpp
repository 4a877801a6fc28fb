/*
 * Runs each timed callback on a thread of its own and keeps the live events in one table.
 * timeSetEvent starts RunTimer, which sleeps to a deadline, calls back, then either steps the
 * deadline or rests on a word the callback named. Thread-local variables carry the tick's deadline
 * and the rest request between that loop and the functions a callback may call. The table's lock
 * and an event's own lock are taken one after the other, not nested.
 */
#include "platform/mmtimer.h"
#include "platform/mmtimer_rest.h"

#include "platform/thread_guard.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/device_log.h"

namespace vx {

namespace {

constexpr int kTimerPriority = 5;        // SCHED_FIFO, below the audio threads of JACK and PipeWire
constexpr int64_t kFineWaitUs = 2000;    // the last stretch is slept with clock_nanosleep

thread_local int64_t t_deadline = 0;
// A rest the running callback asked for (RestTimerUntilWoken).
thread_local std::atomic<uint32_t>* t_restWord = nullptr;
thread_local uint32_t t_restSeen = 0;
thread_local bool t_inPeriodic = false;
std::atomic<int> g_realtime_state{-1};

struct TTimerEvent {
  UINT Id = 0;
  UINT Period = 0;
  bool Periodic = false;
  LPTIMECALLBACK Callback = nullptr;
  DWORD_PTR User = 0;
  std::mutex Lock;
  std::condition_variable Wake;
  bool Stop = false;
  std::atomic<uint32_t>* RestWord = nullptr;  // the word the thread rests on (under Lock)
  std::thread Thread;
};

struct TTimerTable {
  std::mutex Lock;
  std::map<UINT, std::shared_ptr<TTimerEvent>> Events;
  UINT NextId = 1;
};

TTimerTable& Table() {
  static auto* t = new TTimerTable;  // timer threads may outlive static destruction
  return *t;
}

void AskRealtimePriority() {
  sched_param sp{};
  sp.sched_priority = kTimerPriority;
  int err = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
  if (err == 0) {
    g_realtime_state.store(1);
    return;
  }
  g_realtime_state.store(0);
  DeviceLogOnce("mmtimer-priority",
                std::string("multimedia timer: real-time priority refused (") + std::strerror(err) +
                    "); the timer runs at normal priority");
}

timespec ToTimespec(int64_t us) {
  timespec ts{};
  ts.tv_sec = us / 1000000;
  ts.tv_nsec = (us % 1000000) * 1000;
  return ts;
}

// Sleeps until the deadline; answers false when the event was stopped meanwhile.
bool SleepUntil(TTimerEvent& ev, int64_t deadline) {
  // With a deadline 10 ms away, the thread waits 8 ms on the condition variable, where a kill can
  // wake it, and spends the last 2 ms in a sleep that a kill does not cut short.
  int64_t coarse = deadline - kFineWaitUs;
  if (MicroTime() < coarse) {
    std::unique_lock<std::mutex> g(ev.Lock);
    auto until = std::chrono::steady_clock::time_point(std::chrono::microseconds(coarse));
    ev.Wake.wait_until(g, until, [&] { return ev.Stop; });
    if (ev.Stop) return false;
  }
  timespec ts = ToTimespec(deadline);
  // The time is absolute, so a sleep broken by a signal is simply started again with the same
  // value.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
  std::lock_guard<std::mutex> g(ev.Lock);
  return !ev.Stop;
}

// Waits until *word changes from seen (bit 0 aside) or the event is
// stopped; false when it was stopped.
bool RestUntilWoken(TTimerEvent& ev, std::atomic<uint32_t>* word, uint32_t seen) {
  {
    std::lock_guard<std::mutex> g(ev.Lock);
    if (ev.Stop) return false;
    // Published under the same lock as the Stop check: a kill is either seen above or finds this
    // word and wakes it.
    ev.RestWord = word;
  }
  // Bit 0 goes up before the word is read, so a waker knows to make the system call. If the word
  // changes between the load and the wait, it no longer equals cur and the futex returns at once.
  word->fetch_or(1u);
  for (;;) {
    const uint32_t cur = word->load();
    if ((cur & ~1u) != (seen & ~1u)) break;
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, cur, nullptr, nullptr, 0);
  }
  word->fetch_and(~1u);
  std::lock_guard<std::mutex> g(ev.Lock);
  ev.RestWord = nullptr;
  return !ev.Stop;
}

void RunTimer(std::shared_ptr<TTimerEvent> ev, int64_t start) {
  pthread_setname_np(pthread_self(), "vx-mmtimer");
  AskRealtimePriority();
  const int64_t period = static_cast<int64_t>(ev->Period) * 1000;
  int64_t deadline = start + period;
  for (;;) {
    if (!SleepUntil(*ev, deadline)) break;
    t_deadline = deadline;
    t_restWord = nullptr;
    t_inPeriodic = ev->Periodic;
    RunGuarded("Multimedia timer", [&] { ev->Callback(ev->Id, 0, ev->User, 0, 0); });
    t_deadline = 0;
    t_inPeriodic = false;
    if (!ev->Periodic) break;
    if (std::atomic<uint32_t>* word = t_restWord) {
      t_restWord = nullptr;
      if (!RestUntilWoken(*ev, word, t_restSeen)) break;
      deadline = MicroTime();  // work came: at once, on a grid from here
      continue;
    }
    deadline += period;
    int64_t now = MicroTime();
    // Whole missed periods are skipped and the grid is kept. With a period of 10 ms, a deadline of
    // 20 and now at 47, 20 is added: the tick for 40 runs at once and the next is due at 50.
    if (now - deadline >= period) deadline += (now - deadline) / period * period;
  }
  // A one-shot event that ran out removes itself; whoever removes it from the
  // table owns the thread (joins or detaches it).
  std::unique_lock<std::mutex> g(Table().Lock);
  auto it = Table().Events.find(ev->Id);
  // The event is compared too, since after a kill the id may belong to another event.
  if (it != Table().Events.end() && it->second == ev) {
    Table().Events.erase(it);
    ev->Thread.detach();
  }
}

}  // namespace

UINT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK fptc, DWORD_PTR dwUser, UINT fuEvent) {
  if (!fptc || uDelay == 0) return 0;
  if (fuEvent & ~(TIME_PERIODIC | TIME_KILL_SYNCHRONOUS)) return 0;  // only function callbacks
  auto ev = std::make_shared<TTimerEvent>();
  ev->Period = uDelay;
  ev->Periodic = (fuEvent & TIME_PERIODIC) != 0;
  ev->Callback = fptc;
  ev->User = dwUser;
  TTimerTable& t = Table();
  // Held until the event is in the table, so a short one-shot thread cannot look for itself there
  // too early.
  std::lock_guard<std::mutex> g(t.Lock);
  // Skips 0, which means failure to the caller, and ids still in use once the counter has wrapped.
  do {
    ev->Id = t.NextId++;
  } while (ev->Id == 0 || t.Events.count(ev->Id));
  try {
    ev->Thread = std::thread(RunTimer, ev, MicroTime());
  } catch (const std::system_error& e) {
    DeviceLog(std::string("multimedia timer: cannot start its thread: ") + e.what());
    return 0;
  }
  t.Events[ev->Id] = ev;
  return ev->Id;
}

MMRESULT timeKillEvent(UINT uTimerID) {
  std::shared_ptr<TTimerEvent> ev;
  {
    TTimerTable& t = Table();
    std::lock_guard<std::mutex> g(t.Lock);
    auto it = t.Events.find(uTimerID);
    if (it == t.Events.end()) return MMSYSERR_INVALPARAM;
    ev = it->second;
    // Once erased, a second kill gets MMSYSERR_INVALPARAM and the ending thread no longer detaches
    // itself, which leaves the join below to this call.
    t.Events.erase(it);
  }
  {
    std::lock_guard<std::mutex> g(ev->Lock);
    ev->Stop = true;
    if (ev->RestWord) WakeRestingTimer(ev->RestWord);
  }
  ev->Wake.notify_all();
  if (ev->Thread.get_id() == std::this_thread::get_id())
    ev->Thread.detach();  // killed from its own callback: it ends when the callback returns
  else
    ev->Thread.join();
  return TIMERR_NOERROR;
}

bool TimerEventExists(UINT uTimerID) {
  TTimerTable& t = Table();
  std::lock_guard<std::mutex> g(t.Lock);
  return t.Events.count(uTimerID) != 0;
}

void RestTimerUntilWoken(std::atomic<uint32_t>* word, uint32_t seen) {
  if (!word || !t_inPeriodic) return;
  t_restWord = word;
  t_restSeen = seen;
}

void WakeRestingTimer(std::atomic<uint32_t>* word) {
  // Adding 2 leaves bit 0 alone: 7 becomes 9, and the old value's set bit tells that a thread
  // rests.
  if (word->fetch_add(2u) & 1u)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

int64_t CurrentTimerDeadline() { return t_deadline; }

int TimerRealtimeState() { return g_realtime_state.load(); }

}  // namespace vx
