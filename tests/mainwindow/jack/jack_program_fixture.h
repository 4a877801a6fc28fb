#pragma once
// The program's own start-up offscreen over a private JACK dummy server, with
// the "JACK" driver stored in the settings: each test names its server and the
// options it stores beside the driver.
#include <QElapsedTimer>
#include <functional>

#include "tests/audio/engine/devices/jack/jack_server.h"
#include "settings/main_options.h"
#include "tests/mainwindow/jack/jack_settings.h"
#include "tests/mainwindow/ui/program_fixture.h"

namespace vx::test {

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
  static bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) Pump();
    return done();
  }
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
};

}  // namespace vx::test
