// The stopped program's timers in the running program: with a song open and
// stopped, the main timer and the position follower rest; Play brings their
// working pace back at once and the position displays follow playback; a
// position change while resting shows at once; MIDI input while resting
// reaches the window through the engine's notice; the input meter keeps
// moving on a monitored input, and monitoring follows the meter being on
// screen.
#include <QElapsedTimer>
#include <QLabel>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "audioengine/wave_in_record.h"
#include "song/shared_globals.h"
#include "core/window_handles.h"
#include "transport/position_displays.h"
#include "engine/vxseq32.h"
#include "mainwindow/engine_notify.h"
#include "song/song_notice.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/tool_bars.h"
#include "platform/devices/audio.h"
#include "platform/mmtime.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "transport/position_displays.h"
#include "transport/transport.h"

namespace vx {
namespace {

void PutBigEndian32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One track of quarter notes over 16 bars at 480 ticks per quarter, 120 BPM.
std::string WriteIdleSong(const std::string& path) {
  std::string file = "MThd";
  PutBigEndian32(file, 6);
  file += std::string("\x00\x00\x00\x01\x01\xE0", 6);
  std::string track("\x00\xFF\x51\x03\x07\xA1\x20", 7);
  for (int i = 0; i < 64; ++i) {
    const char key = static_cast<char>(60 + i % 12);
    track += std::string("\x00\x90", 2) + key + '\x50';
    track += std::string("\x83\x60\x80", 3) + key + '\x00';
  }
  track += std::string("\x00\xFF\x2F\x00", 4);
  file += "MTrk";
  PutBigEndian32(file, static_cast<uint32_t>(track.size()));
  file += track;
  std::ofstream(path, std::ios::binary) << file;
  return path;
}

class IdleTimersEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_AUDIO", "null", 1);
    AudioRescanDevices();
    ProgramTest::SetUp();
  }
  bool Start() {
    MainFormServices.CommandLine = {WriteIdleSong(test::TestHome() + "idle_song.mid")};
    if (!StartUp()) return false;
    return Song.TrackVars->EventCount[1] > 0 && form->ToolBars && form->ToolBars->FollowTimer &&
           form->ToolBars->NewNowPanel;
  }
  bool Resting() const {
    return form->Timer1->interval() > 10 && form->ToolBars->FollowTimer->interval() > 100;
  }
};

TEST_F(IdleTimersEndToEnd, StoppedTimersRestAndPlayBringsThemAndThePositionBack) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitFor([this] { return Resting(); }, 10000)) << "stopped with nothing to do, the timers rest";
  EXPECT_FALSE(MainTimerHasWork());

  // Play: the working pace at once, and the displays follow the song.
  QLabel* now = form->ToolBars->NewNowPanel;
  const QString atStart = now->text();
  form->MenuPlayClick();
  ASSERT_TRUE(Song.Switches->ClockRunning.load());
  EXPECT_EQ(form->Timer1->interval(), 10);
  EXPECT_EQ(form->ToolBars->FollowTimer->interval(), 100);
  ASSERT_TRUE(WaitFor([&] { return now->text() != atStart && !PositionDisplays.Now.empty(); }, 5000))
      << now->text().toStdString();
  const int32_t tickPlayed = Song.TimeVars->CurrentTick.load();
  EXPECT_GT(tickPlayed, 0);
  ASSERT_TRUE(WaitFor([] { return Song.TimeVars->CurrentTick.load() > 480; }, 5000)) << "the song plays on";
  EXPECT_FALSE(Resting()) << "no rest while playing";

  // Stopped again: the timers rest after a while; a position change shows at once.
  form->StopButtonClick();
  ASSERT_FALSE(Song.Switches->ClockRunning.load());
  ASSERT_TRUE(WaitFor([this] { return Resting(); }, 10000));
  const QString stoppedAt = now->text();
  form->RewindButtonClick();
  EXPECT_NE(now->text(), stoppedAt) << "the rewind shows without waiting for the follower";
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 0);
}

// A note notice the engine writes (from its thread) while everything rests
// wakes the main window, and reaches the window's hook at once.
TEST_F(IdleTimersEndToEnd, AnEngineNoticeWhileRestingReachesTheWindowAtOnce) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitFor([this] { return Resting(); }, 10000));
  static std::vector<int> notes;
  notes.clear();
  TSongNoticeSubscription keyboard([](const TSongNotice& n) {
    if (n.Kind == kNoticeKeyboardNote && (n.B & 0xF0) == 0x90 && n.D > 0) notes.push_back(n.C);
  });
  // A notice the engine writes while stopped is handled without the main timer.
  const int interval = form->Timer1->interval();
  std::thread engine([] {
    WriteNotification(*CircBuf, *Song.Switches, MainWindowHandle, timeGetTime(), kNotifyNote, 0, 0x90 | (64 << 8) | (100 << 16));
  });
  engine.join();
  ASSERT_TRUE(WaitFor([] { return !notes.empty(); }, 5000));
  EXPECT_EQ(notes.front(), 64);
  EXPECT_EQ(form->Timer1->interval(), interval) << "handled by the wake message, not by a faster timer";
}

// The input meter on the transport bar follows a monitored input while the
// rest of the program rests; minimised, the input is not monitored.
TEST_F(IdleTimersEndToEnd, MonitoredInputMovesTheMeterWhileTheTimersRest) {
  const std::string in = test::TestHome() + "idle_sine.wav";
  {
    std::string data;
    for (int i = 0; i < 44100 * 8; ++i) {
      const int16_t s = static_cast<int16_t>(std::lround(16384 * std::sin(2 * M_PI * 1000.0 * i / 44100.0)));
      for (int c = 0; c < 2; ++c) {
        data += static_cast<char>(s & 0xFF);
        data += static_cast<char>((s >> 8) & 0xFF);
      }
    }
    std::string h = "RIFF";
    const auto le = [&h](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) h += static_cast<char>(static_cast<uint8_t>(v >> (8 * i)));
    };
    le(static_cast<uint32_t>(36 + data.size()), 4);
    h += "WAVEfmt ";
    for (auto [v, n] : {std::pair{16u, 4}, {1u, 2}, {2u, 2}, {44100u, 4}, {176400u, 4}, {4u, 2}, {16u, 2}}) le(v, n);
    h += "data";
    le(static_cast<uint32_t>(data.size()), 4);
    std::ofstream(in, std::ios::binary) << h << data;
  }
  setenv("VXW_AUDIO_IN_WAV", in.c_str(), 1);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaveInDevicesOpen()) << "the transport bar's input meter is monitored";
  ASSERT_TRUE(WaitFor([this] { return Resting(); }, 10000));
  const TVUMeterLevels& levels = form->HorzVUMeterFrame2->Levels;
  const auto sineShown = [&] { return levels.LevelDisplayIndx[0] >= 18 && levels.LevelDisplayIndx[0] <= 20; };
  EXPECT_TRUE(WaitFor(sineShown, 5000)) << levels.LevelDisplayIndx[0];

  // Minimised, no meter shows the input: monitoring stops; shown again, it
  // starts and the meter moves again.
  form->showMinimized();
  ASSERT_TRUE(WaitFor([] { return !WaveInDevicesOpen(); }, 5000));
  EXPECT_EQ(levels.LevelDisplayIndx[0], -1);
  form->showNormal();
  ASSERT_TRUE(WaitFor([] { return WaveInDevicesOpen(); }, 5000));
  EXPECT_TRUE(WaitFor(sineShown, 5000)) << levels.LevelDisplayIndx[0];
  unsetenv("VXW_AUDIO_IN_WAV");
}

}  // namespace
}  // namespace vx
