// "ASIO Always On" through the "JACK" driver of a private dummy server, from
// the program's own start-up offscreen: the driver streams from start-up and
// keeps streaming across the transport's restarts.
#include <QAction>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/base/audio_time.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audiowork/editing/insert_wave.h"
#include "mainwindow/ui/led_meters.h"
#include "platform/mmtime.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/jack/jack_program_fixture.h"
#include "transport/transport.h"

namespace vx {
namespace {

class JackAlwaysOn : public test::JackPlaybackTest {
 protected:
  TServer Server() const override { return {"alwayson", 44100, 1024}; }
  void TearDown() override {
    Song.PlaySpeed = 1.0;
    JackPlaybackTest::TearDown();
  }
};

// Play at 50 % stops the driver to restart it at the new speed; with nothing
// in the song to play, the driver still comes back and streams.
TEST_F(JackAlwaysOn, PlayAtSpeedLeavesTheDriverStreaming) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_TRUE(StartUp());
  unexpected.clear();  // the MIDI set-up at start-up: the settings file names no MIDI device
  ASSERT_TRUE(AsioDrv.AsioDriver) << "the JACK driver was not loaded at start-up";
  ASSERT_TRUE(WaitFor([] { return AsioDrv.AsioRunning.load() && AsioBufs.AsioSwitchCount.load() > 4; }))
      << "the always-on driver does not stream after start-up";

  QAction* half = form->findChild<QAction*>("MenuPlayAt50Percent");
  ASSERT_NE(half, nullptr);
  half->trigger();
  EXPECT_DOUBLE_EQ(Song.PlaySpeed, 0.5);
  EXPECT_TRUE(half->isChecked());
  form->StopButtonClick();
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000));
  const int32_t switches = AsioBufs.AsioSwitchCount.load();
  EXPECT_TRUE(WaitFor([&] { return AsioDrv.AsioRunning.load() && AsioBufs.AsioSwitchCount.load() > switches + 4; }))
      << "the driver was left stopped: running " << AsioDrv.AsioRunning.load() << ", switches " << AsioBufs.AsioSwitchCount.load();
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// Buffers of 4,096 frames at 44.1 kHz last 93 ms: the start of the engine's
// clock is put at the same place before one of the driver's buffer switches,
// where the song's first audio block is taken, whenever Play is pressed.
class JackAlignedStart : public JackAlwaysOn {
 protected:
  TServer Server() const override { return {"aligned", 44100, 4096}; }
};

TEST_F(JackAlignedStart, TheClockStartsAtTheSamePlaceInTheDriversCycle) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  if (!test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  ASSERT_TRUE(StartUp());
  unexpected.clear();
  ASSERT_TRUE(AsioDrv.AsioDriver) << "the JACK driver was not loaded at start-up";
  ASSERT_EQ(AsioBufs.AsioBufferFrames, 4096);
  ASSERT_TRUE(WaitFor([] { return AsioDrv.AsioRunning.load() && AsioBufs.AsioSwitchCount.load() > 4; }));

  const std::string tone = test::MakeTempDir("aligned") + "tone.wav";
  test::RunCapture("sox -n -r 44100 -b 16 -c 1 '" + tone + "' synth 20 sine 440 vol 0.5");
  SetSongAudioFormat(44100, 16);
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, tone, false, false, 0, false));
  Song.TrackVars->PlayState[1] = 2;
  UpdateSongEnd();

  const double bufferUs = 4096 * 1e6 / 44100;
  // A run in which the machine held the threads that start the clock off the
  // CPU, in the buffer's length before the clock started (where the main
  // thread waits for its place and starts the clock), at a stretch as long as
  // the aim's window is wide (10 ms either side of its lead) says nothing of
  // the aim: it is run again, up to kAttempts runs in all.
  constexpr double kHeldUpMs = 10.0;
  constexpr int kAttempts = 12;
  test::TClockThreadsWaitWatch watch;
  std::vector<double> leads, waits;
  std::string heldUp;
  for (int attempt = 0; attempt < kAttempts && leads.size() < 4; ++attempt) {
    // Play is pressed at a different place in the driver's cycle each run:
    // 0, 23, 46 and 69 ms after a switch.
    const int run = int(leads.size());
    const int32_t before = AsioBufs.AsioSwitchCount.load();
    ASSERT_TRUE(WaitFor([&] { return AsioBufs.AsioSwitchCount.load() > before; }));
    const int64_t pressAt = AsioBufs.AsioSwitchUs.load() + run * 23000;
    while (MicroTime() < pressAt) {
    }
    Song.TimeVars->CurrentTick.store(0);
    form->PlayButtonClick();
    ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && Song.TimeVars->StartTimeMs != 0; })) << "run " << run;
    const int64_t startUs = Song.TimeVars->StartTimeMs * 1000;  // position 0 is the clock start
    const int32_t seen = AsioBufs.AsioSwitchCount.load();
    ASSERT_TRUE(WaitFor([&] { return AsioBufs.AsioSwitchCount.load() > seen; }));
    // The switches run on a grid of one buffer: how long before the next of
    // them the clock started.
    double lead = std::fmod(static_cast<double>(AsioBufs.AsioSwitchUs.load() - startUs), bufferUs);
    if (lead < 0) lead += bufferUs;
    form->StopButtonClick();
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000));
    const double waited = watch.LongestStallBetween(startUs - int64_t(bufferUs), startUs);
    if (test::TClockThreadsWaitWatch::Available() && waited >= kHeldUpMs) {
      heldUp += " " + std::to_string(lead / 1000.0) + " (" + std::to_string(waited) + " ms held off)";
      continue;
    }
    leads.push_back(lead / 1000.0);
    waits.push_back(waited);
  }
  if (leads.size() < 4)
    GTEST_SKIP() << "the machine held the clock's threads off the CPU in " << kAttempts - leads.size()
                 << " of the runs (a busy machine):" << heldUp;
  // How far apart the four places lie on the cycle (a place just after a
  // switch is close to one just before it): the cycle less its largest gap.
  std::vector<double> sorted = leads;
  std::sort(sorted.begin(), sorted.end());
  const double cycleMs = bufferUs / 1000.0;
  double gap = sorted.front() + cycleMs - sorted.back();
  for (size_t i = 1; i < sorted.size(); ++i) gap = std::max(gap, sorted[i] - sorted[i - 1]);
  std::string all;
  for (size_t i = 0; i < leads.size(); ++i)
    all += " " + std::to_string(leads[i]) + " (" + std::to_string(waits[i]) + " ms held off)";
  // The place is aimed at 25 ms before a switch; the engine's timer starts
  // the clock a little after the aim, later on a busy machine. Without the
  // aim the four presses would lie 69 ms apart.
  EXPECT_LE(cycleMs - gap, 35.0) << "ms before the next switch:" << all << "; runs held up:" << heldUp;
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// With "ASIO Always On" off the driver rests while the transport is stopped;
// the Master Tune dialog starts it so that the soft-synth ports sound.
class JackMasterTune : public test::JackPlaybackTest {
 protected:
  TServer Server() const override { return {"mastertune", 44100, 1024}; }
  void StoreOptions() override {
    JackPlaybackTest::StoreOptions();
    MainOptions.SetBool(MainOpt::AsioOption944, false);
  }
};

TEST_F(JackMasterTune, OpeningTheDialogStartsTheRestingDriver) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_TRUE(StartUp());
  unexpected.clear();
  ASSERT_TRUE(AsioDrv.AsioDriver) << "the JACK driver was not loaded at start-up";
  ASSERT_FALSE(AsioDrv.AsioRunning.load()) << "the driver streams without Always On";
  bool streamed = false;
  answers.push_back([&](QDialog* d) {
    streamed = WaitFor([] { return AsioDrv.AsioRunning.load() && AsioBufs.AsioSwitchCount.load() > 4; }, 10000);
    d->reject();
  });
  QAction* tuning = form->findChild<QAction*>("MenuMasterTuning");
  ASSERT_NE(tuning, nullptr);
  tuning->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(streamed) << "the driver did not stream while the dialog was open";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The VU meters window with "ASIO Always On" off: it opens the input for its
// meters only once the program has started, and when it closes with nothing
// playing or recording the resting driver stops again.
class JackVuMeters : public test::JackPlaybackTest {
 protected:
  TServer Server() const override { return {"vumeters", 44100, 1024}; }
  void StoreOptions() override {
    JackPlaybackTest::StoreOptions();
    MainOptions.SetBool(MainOpt::AsioOption944, false);
    // Closed last time with the VU meters open.
    test::WriteFileBytes(SettingsFolder + "FAVORITE.RWS", "[Miscellaneous Settings]\r\nVUMetersVisible=1\r\n");
  }
  static bool VuShown() {
    return Leds.VUWindowOpen && Leds.LevelMeters && Leds.LevelMeters->VUWindow && Leds.LevelMeters->VUWindow->isVisible();
  }
};

TEST_F(JackVuMeters, TheMetersWindowStartsTheRestingDriverOnlyAfterStartUpAndStopsItWhenClosed) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_TRUE(StartUp());
  unexpected.clear();
  ASSERT_TRUE(AsioDrv.AsioDriver) << "the JACK driver was not loaded at start-up";
  Pump();
  ASSERT_TRUE(VuShown()) << "the VU meters open at the last close did not come back";
  EXPECT_FALSE(AsioDrv.AsioRunning.load()) << "the VU meters reopened during start-up started the resting driver";

  // Closed and opened again from the menu: the input opens for the meters.
  QAction* vu = form->findChild<QAction*>("MenuShowVUMeters");
  ASSERT_NE(vu, nullptr);
  vu->trigger();
  Pump();
  ASSERT_FALSE(Leds.VUWindowOpen);
  vu->trigger();
  Pump();
  ASSERT_TRUE(VuShown());
  EXPECT_TRUE(WaitFor([] { return AsioDrv.AsioRunning.load() && AsioBufs.AsioSwitchCount.load() > 4; }, 10000))
      << "the VU meters did not start the driver for the input";

  vu->trigger();  // a second click closes the meters
  Pump();
  ASSERT_FALSE(Leds.VUWindowOpen);
  EXPECT_FALSE(AsioDrv.AsioRunning.load()) << "the driver kept streaming after the VU meters closed";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx
