// Floating windows follow the program: minimising the main window hides the
// VU window, the plug-in host window (and other floating windows), restoring
// brings back only the ones it hid.
#include <QElapsedTimer>

#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_form_services.h"
#include "platform/devices/audio.h"
#include "plugins/ui/dx_plugin_host_form.h"
#include "settings/main_options.h"
#include "tests/mainwindow/ui/program_fixture.h"

namespace vx {
namespace {

class FloatingWindowsEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_AUDIO", "null", 1);
    AudioRescanDevices();
    ProgramTest::SetUp();
  }
};

TEST_F(FloatingWindowsEndToEnd, MinimiseHidesAndRestoreShowsWhatItHid) {
  ASSERT_TRUE(StartUp());
  form->MenuVUMeters->trigger();
  Pump();
  ASSERT_TRUE(Leds.LevelMeters && Leds.LevelMeters->VUWindow);
  QWidget* vu = Leds.LevelMeters->VUWindow;
  ASSERT_TRUE(vu->isVisible());
  QWidget other;  // a floating window the user had closed stays closed
  other.setProperty("FloatingWindow", true);

  form->showMinimized();
  Pump();
  EXPECT_TRUE(AppMinimized);
  EXPECT_FALSE(vu->isVisible()) << "hidden with the program";

  form->showNormal();
  Pump();
  EXPECT_FALSE(AppMinimized);
  EXPECT_TRUE(vu->isVisible()) << "back with the program";
  EXPECT_FALSE(other.isVisible());
  vu->close();
  Pump();
}

// A shown plug-in host window hides with the minimised program and comes
// back with it; the program closed while minimised remembers it as shown.
TEST_F(FloatingWindowsEndToEnd, PluginHostWindowHidesAndComesBackWithTheProgram) {
  ASSERT_TRUE(StartUp());
  ASSERT_NE(form->MenuOpenDXWindow, nullptr);
  form->MenuOpenDXWindow->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  QWidget* host = TDXPluginHostForm::Instance;
  ASSERT_TRUE(host && host->isVisible());

  form->showMinimized();
  Pump();
  EXPECT_FALSE(host->isVisible()) << "hidden with the program";
  form->showNormal();
  Pump();
  EXPECT_TRUE(host->isVisible()) << "back with the program";

  form->showMinimized();
  Pump();
  ASSERT_FALSE(host->isVisible());
  form->MenuExit->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_FALSE(form->isVisible()) << "the program closed";
  EXPECT_EQ(MainOptions.GetByte(MainOpt::PluginHostVisible), 1) << "remembered as shown";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
