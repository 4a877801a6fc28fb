// Floating windows follow the program: minimising the main window hides the
// VU window (and other floating windows), restoring brings back only the
// ones it hid.
#include <QElapsedTimer>

#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_form_services.h"
#include "platform/devices/audio.h"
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

}  // namespace
}  // namespace vx
