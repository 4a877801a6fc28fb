// The start-up picture as the program's start-up meets it: shown before the
// main window is made, with the version on its strip; the main window's first
// show lets it go once it has been up for its minimum, and the start-up goes
// on meanwhile.
#include <QImage>
#include <QWidget>

#include "core/message_catalogue.h"
#include "core/program_version.h"
#include "mainwindow/ui/splash_screen.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"

namespace vx {
namespace {

class SplashScreenEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    HideSplashScreen(true);
    ProgramTest::TearDown();
  }
};

TEST_F(SplashScreenEndToEnd, ShowsTheVersionAndGoesAfterItsMinimumOnceTheMainWindowShows) {
  ShowSplashScreen();
  QWidget* splash = SplashScreen();
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->isVisible());
  std::string version;
  VersionTextWithRelease(version);
  EXPECT_EQ(splash->accessibleName().toStdString(), PS(3910) + " " + version);
  // The strip below the picture: dark grey, the text in its light colour.
  const QImage image = splash->grab().toImage();
  const int stripTop = image.height() - 20;
  EXPECT_EQ(image.pixelColor(1, stripTop + 18), QColor(64, 64, 64));
  bool lettered = false;
  for (int x = 0; x < image.width() && !lettered; ++x)
    for (int y = stripTop + 2; y < image.height() - 2 && !lettered; ++y)
      lettered = image.pixelColor(x, y).red() > 150;
  EXPECT_TRUE(lettered) << "the version strip shows no text";
  test::SaveScreenshot(splash, "splash_screen");

  ASSERT_TRUE(StartUp());
  // Hidden by a timer once the minimum has passed, never before it.
  ASSERT_TRUE(WaitFor([] { return SplashScreen() == nullptr; }, 10000));
  EXPECT_GE(SplashHiddenAt() - SplashShownAt(), 1500u);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
