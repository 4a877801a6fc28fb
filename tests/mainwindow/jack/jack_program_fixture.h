#pragma once
// The program's own start-up offscreen over a private JACK dummy server, with
// the "JACK" driver stored in the settings: each test names its server and the
// options it stores beside the driver.
#include <QElapsedTimer>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/shared_globals.h"
#include "settings/main_options.h"
#include "tests/audio/devices/jack/jack_recorder.h"
#include "tests/audio/devices/jack/jack_server.h"
#include "tests/mainwindow/jack/jack_settings.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/realtime_counter.h"

namespace vx::test {

// Milliseconds the main thread and the engine's timer threads ("vx-mmtimer")
// have spent runnable but waiting for a CPU (the kernel's run-queue delay);
// -1 when the kernel does not keep it. What a busy machine took from the
// threads that start the clock, as opposed to time they spent themselves.
inline double ClockThreadsRunQueueWaitMs() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  const std::string self = std::to_string(getpid());
  double ns = 0;
  bool any = false;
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
        ns += double(wait);
        any = true;
      }
      std::fclose(f);
    }
  }
  closedir(tasks);
  return any ? ns / 1e6 : -1;
}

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
    stillPlaying = Switches->ClockRunning.load();
    form->StopButtonClick();
    WaitFor([] { return !Switches->ClockRunning.load(); }, 5000);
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
