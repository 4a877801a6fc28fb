/*
 * Checks that the position panels mirror the transport's displays: the tests set ticks in the
 * shared song records, call an update function and read the labels and the slider back. Panels
 * follow the displays only after ConnectPositionPanels, which adds one song listener that goes
 * away with them. The audio engine is installed once for the whole suite, while the program itself
 * is started and left around each test. The last test covers the hooks through which an edit holds
 * the engine.
 */
#include "setup/ui/position_panels.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <filesystem>
#include <QSlider>

#include "audioengine/audio_engine_install.h"
#include "core/dialog_globals.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "editing/engine_suspension.h"
#include "mainwindow/ui/transport_services.h"
#include "settings/program_start.h"
#include "transport/position_displays.h"
#include "transport/recorded_takes.h"
#include "song/song_notice.h"
#include "transport/transport.h"
#include "transport/transport_services.h"

namespace vx {
namespace {

class PositionPanels : public ::testing::Test {
 protected:
  // The audio side the transport drives, as the program's start-up installs it.
  static void SetUpTestSuite() { InstallAudioEngine(); }
  static void TearDownTestSuite() { ShutdownAudioEngine(); }
  void SetUp() override {
    // A failed assertion in SetUp makes the framework skip the test body, so no test runs on a
    // half-started program.
    ASSERT_TRUE(InitProgram());
    ResetPositionDisplays();
    ChaseTempoToTick(0);
    ChaseMeterToTick(0);
  }
  void TearDown() override {
    // The service and hook tables are globals that some tests fill. Empty ones are put back so
    // that the next test does not start with them installed.
    TransportServices = TTransportServices{};
    EngineEditHooks = TEngineEditHooks{};
    ExitHandler();
  }
};

TEST_F(PositionPanels, PanelsShowTheDisplaysAsTheyChange) {
  const int32_t listeners = SongListenerCount();
  // Connecting a second set replaces the first. Deleting the replaced one afterwards must not cut
  // off the set now in use.
  auto* gone = new TPositionPanels();
  ConnectPositionPanels(gone);
  TPositionPanels panels;
  ConnectPositionPanels(&panels);
  delete gone;
  EXPECT_EQ(SongListenerCount(), listeners + 1) << "one set of panels follows the displays";
  Song.TimeVars->CurrentTick = 1000;
  Song.TimeVars->EndTick = 2000;
  UpdatePositionDisplays(0, false);
  // A 4/4 bar has 480 ticks here. Tick 1000 is two full bars, 960, plus 40, so it shows as bar 3,
  // beat 1, tick 40.
  EXPECT_EQ(panels.NowPanel()->text(), "3:01:040");
  EXPECT_EQ(panels.SMPTEPanel()->text(), QString::fromStdString(PositionDisplays.Smpte));
  EXPECT_EQ(panels.TempoButton()->text(), "120.000");
  EXPECT_EQ(panels.MeterButton()->text(), "4/4");
  // Tick 1000 of 2000 is half way, and the slider runs to 30000.
  EXPECT_EQ(panels.TimeSlider()->value(), 15000);
  FromValue = 480;
  ThruValue = 960;
  RefreshFromThruDisplays();
  EXPECT_EQ(panels.FromPanel()->text(), "2:01:000");
  EXPECT_EQ(panels.ThruPanel()->text(), "3:01:000");
  FromValue = ThruValue = 0;
  // The slider the user holds is left where the user holds it.
  InstallTransportServices();
  // Marks the slider as held. Otherwise the update to tick 1500 would move it to 1500 / 2000 *
  // 30000 = 22500.
  panels.TimeSlider()->setSliderDown(true);
  panels.TimeSlider()->setValue(100);
  Song.TimeVars->CurrentTick = 1500;
  UpdatePositionDisplays(0, false);
  EXPECT_EQ(panels.NowPanel()->text(), "4:01:060");
  EXPECT_EQ(panels.TimeSlider()->value(), 100);
}

TEST_F(PositionPanels, DestroyedPanelsStopFollowingTheDisplays) {
  const int32_t listeners = SongListenerCount();
  {
    TPositionPanels panels;
    ConnectPositionPanels(&panels);
    EXPECT_EQ(SongListenerCount(), listeners + 1);
  }
  EXPECT_EQ(SongListenerCount(), listeners);
  // Nothing is compared here: the update simply must not reach the destroyed panels.
  UpdatePositionDisplays(0, false);
}

TEST_F(PositionPanels, TransportServicesFillTheEditHooks) {
  InstallTransportServices();
  ASSERT_NE(EngineEditHooks.WaitForEngineIdle, nullptr);
  ASSERT_NE(EngineEditHooks.StopPlayback, nullptr);
  ASSERT_NE(EngineEditHooks.AssignAllTrackPointers, nullptr);
  // An edit while stopped holds the engine without stopping anything.
  {
    // The hold lasts as long as this object. Leaving the block destroys it, and the engine must
    // then be active again.
    TEngineOffLists hold;
    EXPECT_FALSE(Song.Switches->EngineActive.load());
  }
  EXPECT_TRUE(Song.Switches->EngineActive.load());
  EngineEditHooks.StopPlayback(false);
  EXPECT_FALSE(Song.StopPlaybackBusy);
}

}  // namespace
}  // namespace vx
