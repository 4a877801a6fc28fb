// Playing under MIDI clock sync through the program's own start-up,
// offscreen: a song position pointer and Continue from the loopback input
// move the song to the sent position, and the run starts from there.
#include <QAction>
#include <filesystem>

#include "core/folders.h"
#include "platform/devices/midi.h"
#include "settings/config_file.h"
#include "settings/ini_settings.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "tests/support/test_home.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "views/performance/ui/count_in_box.h"

namespace vx {
namespace {

class ExternalSyncEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    MidiRescanDevices();
    ProgramTest::SetUp();
    EnsureFoldersInitialised();
    ini_ = SettingsFolder + GetIniFileName();
    test::WriteFileBytes(ini_, "[Input Ports]\nLoopback In 1\n[Output Ports]\nCapture Out 1\n");
    in_ = FindMidiInDevice("Loopback In 1");
  }
  void TearDown() override {
    if (Song.Switches) Song.Switches->SyncMode.store(1);
    ProgramTest::TearDown();
    std::error_code ec;
    std::filesystem::remove(ini_, ec);
    MidiRescanDevices();
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 3; ++i) Pump();
  }
  std::string ini_;
  int in_ = -1;
};

TEST_F(ExternalSyncEndToEnd, SongPositionFromTheClockMovesTheRunThere) {
  ASSERT_TRUE(StartUp());
  ASSERT_GE(in_, 0);
  for (int i = 0; i < 64; ++i) InsertEvent(1, 0x90, 60, 90, i * Song.TempoVars->PPQ, 50, false);
  UpdateSongEnd();
  Trigger("MenuMIDISync");
  ASSERT_EQ(Song.Switches->SyncMode.load(), 2);
  Trigger("MenuPlay");
  ASSERT_TRUE(WaitFor([] { return CountInBox() && CountInBox()->isVisible(); }, 10000)) << "waits for the clock";
  // Song position 32 sixteenths = bar 3, then Continue and the clock.
  const int32_t bar3 = 2 * 4 * Song.TempoVars->PPQ;
  ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in_), {0xF2, 32, 0}));
  ASSERT_TRUE(WaitFor([bar3] { return PlayStartTick == bar3; }, 5000)) << "the run follows the position sent";
  ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in_), {0xFB}));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in_), {0xF8}));
  ASSERT_TRUE(WaitFor([] { return !CountInBox() || !CountInBox()->isVisible(); }, 5000)) << "the clock locked";
  EXPECT_GE(Song.TimeVars->CurrentTick.load(), bar3);
  Trigger("MenuStop");
  EXPECT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
}

// Under MIDI clock sync the Loop switch's range is kept with the song but the
// run does not jump back at its end: each clock sets the position, so the run
// follows the master past the loop.
TEST_F(ExternalSyncEndToEnd, TheLoopSwitchUnderMidiSyncKeepsItsRangeAndFollowsTheClock) {
  ASSERT_TRUE(StartUp());
  ASSERT_GE(in_, 0);
  for (int i = 0; i < 64; ++i) InsertEvent(1, 0x90, 60, 90, i * Song.TempoVars->PPQ, 50, false);
  UpdateSongEnd();
  const int32_t bar = 4 * Song.TempoVars->PPQ;
  MainOptions.SetByte(MainOpt::LoopType, 3);
  FromValue = 0;
  ThruValue = bar - 1;
  SongSettings.SetInt32(6424, 0);
  SongSettings.SetInt32(6428, 0);
  Trigger("Loop1");
  ASSERT_TRUE(Song.LoopButtonOn);
  Trigger("MenuMIDISync");
  ASSERT_EQ(Song.Switches->SyncMode.load(), 2);
  Trigger("MenuPlay");
  ASSERT_TRUE(WaitFor([] { return CountInBox() && CountInBox()->isVisible(); }, 10000)) << "waits for the clock";
  EXPECT_FALSE(Song.LoopMode);
  EXPECT_EQ(SongSettings.GetInt32(6424), 0);
  EXPECT_EQ(SongSettings.GetInt32(6428), bar - 1) << "the loop's range is kept with the song";
  // Start, then two bars of clocks (24 a quarter note): the run goes past the loop's end.
  ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in_), {0xFA}));
  for (int i = 0; i < 2 * 4 * 24; ++i) ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in_), {0xF8}));
  EXPECT_TRUE(WaitFor([bar] { return Song.TimeVars->CurrentTick.load() >= bar + bar / 2; }, 5000))
      << "at " << Song.TimeVars->CurrentTick.load();
  Trigger("MenuStop");
  EXPECT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
  if (Song.LoopButtonOn) Trigger("Loop1");
}

}  // namespace
}  // namespace vx
