#pragma once
// The program's own start-up offscreen over a private JACK dummy server, with
// the "JACK" driver stored in the settings: each test names its server and the
// options it stores beside the driver.
#include <QElapsedTimer>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mmtime.h"
#include "settings/main_options.h"
#include "song/shared_globals.h"
#include "tests/audioengine/jack/jack_recorder.h"
#include "tests/audioengine/jack/jack_server.h"
#include "tests/mainwindow/jack/jack_settings.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/realtime_counter.h"

namespace vx::test {

// Watches, every half millisecond from a thread of its own, how long the
// main thread and the engine's timer threads ("vx-mmtimer", made anew by each
// start) have been runnable but waiting for a CPU (the kernel's run-queue
// delay): what a busy machine took from the threads that start the clock, as
// opposed to time they spent themselves. Available() is false when the kernel
// does not keep it.
class TClockThreadsWaitWatch {
 public:
  TClockThreadsWaitWatch() : thread_([this] { Run(); }) {}
  ~TClockThreadsWaitWatch() {
    stop_.store(true);
    thread_.join();
  }
  static bool Available() {
    FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (f) std::fclose(f);
    return f != nullptr;
  }
  // The longest those threads were held off the CPU at a stretch between two
  // MicroTime() moments, in ms: consecutive samples in which they waited
  // nearly all the time (time-sharing a busy CPU, waiting now and then, is
  // not a stretch).
  double LongestStallBetween(int64_t fromUs, int64_t toUs) {
    std::lock_guard<std::mutex> lock(mutex_);
    double longest = 0, stretch = 0;
    for (size_t i = 1; i < samples_.size(); ++i) {
      if (samples_[i].first < fromUs || samples_[i - 1].first > toUs) continue;
      const double ms = (samples_[i].first - samples_[i - 1].first) / 1000.0;
      const double waited = samples_[i].second - samples_[i - 1].second;
      stretch = waited >= 0.8 * ms ? stretch + waited : 0;
      longest = std::max(longest, stretch);
    }
    return longest;
  }

 private:
  void Run() {
    const std::string self = std::to_string(getpid());
    std::map<std::string, unsigned long long> last;
    double total = 0;
    while (!stop_.load()) {
      if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* t = readdir(tasks)) {
          if (t->d_name[0] == '.') continue;
          const std::string dir = std::string("/proc/self/task/") + t->d_name + "/";
          char comm[32] = {};
          if (FILE* f = std::fopen((dir + "comm").c_str(), "r")) {
            if (!std::fgets(comm, sizeof comm, f)) comm[0] = 0;
            std::fclose(f);
          }
          if (self != t->d_name && std::string(comm).rfind("vx-mmtimer", 0) != 0) continue;
          if (FILE* f = std::fopen((dir + "schedstat").c_str(), "r")) {
            unsigned long long run = 0, wait = 0;
            if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) {
              auto [it, fresh] = last.emplace(t->d_name, 0);
              total += double(wait - it->second) / 1e6;
              it->second = wait;
            }
            std::fclose(f);
          }
        }
        closedir(tasks);
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.emplace_back(MicroTime(), total);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::pair<int64_t, double>> samples_;  // (MicroTime, ms waited so far)
  std::thread thread_;
};

class JackProgramTest : public ProgramTest {
 protected:
  struct TServer {
    const char* Tag;
    int Rate;
    int Frames;
    int Channels = 2;
  };
  virtual TServer Server() const = 0;
  // Settings stored beside the driver choice (pairs, monitoring, preloading).
  virtual void StoreOptions() {}

  void SetUp() override {
    const TServer s = Server();
    jackd_ = StartDummyJackd(s.Tag, s.Rate, s.Frames, s.Channels);
    ProgramTest::SetUp();
    StoreJackDriverSettings([this] { StoreOptions(); });
  }
  void TearDown() override {
    ProgramTest::TearDown();
    StopDummyJackd(jackd_);
  }
  // Pumps the program until done() holds or ms have passed; done()'s answer.
  pid_t jackd_ = -1;
};

// Song playback through the driver: output pair 1, preloading, no monitoring;
// a test that started playing is stopped before the program goes.
class JackPlaybackTest : public JackProgramTest {
 protected:
  void StoreOptions() override {
    MainOptions.SetBool(MainOpt::AsioOutputPairs + 1, true);
    MainOptions.SetBool(MainOpt::InputMonitoring, false);
    MainOptions.SetBool(MainOpt::AsioOption944, true);
  }
  void TearDown() override {
    if (form) form->StopButtonClick();
    for (int i = 0; i < 20; ++i) Pump();
    JackProgramTest::TearDown();
  }
  // Presses Play with the recorder on our outputs and waits until it is
  // full; false when it was not. rt: what the callback allocated and locked
  // meanwhile; stillPlaying: the clock ran when the recorder was full.
  bool PlayIntoRecorder(TJackRecorder& rec, TRealtimeCounts& rt, bool& stillPlaying) {
    if (!WaitFor([&] { return jack_port_by_name(rec.Client, "vxw-audio:out_2") != nullptr; }) ||
        !rec.ConnectProgramOutputs())
      return false;
    ResetRealtimeCounts();
    form->PlayButtonClick();
    const bool full = WaitFor([&] { return rec.Full(); }, 30000);
    rt = RealtimeCounts();
    stillPlaying = Song.Switches->ClockRunning.load();
    form->StopButtonClick();
    WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
    return full;
  }
  // The callback ran and allocated and locked nothing (when counted).
  static void ExpectRealtimeClean(const TRealtimeCounts& rt) {
    if (!RealtimeCountingAvailable()) return;
    EXPECT_GT(rt.MarkedThreads, 0u);
    EXPECT_EQ(rt.Allocations, 0u);
    EXPECT_EQ(rt.Locks, 0u);
  }
};

}  // namespace vx::test
