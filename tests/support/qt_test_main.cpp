// main() of the window tests: the program's application object on the offscreen platform and the
// message pump on its event loop, then every test.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/ui/qt_message_pump.h"
#include "platform/ui/vx_application.h"
#include "tests/support/test_home.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  vx::test::TestHome();
  vx::TVXApplication app(argc, argv);
  vx::InstallQtMessagePump();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
