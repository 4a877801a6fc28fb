/*
 * Checks that the core's waits, cursor, key state and measures work on Qt once the UI services are
 * installed. The tests call the plain core functions and compare the outcome with what Qt itself
 * reports, such as the override cursor, timer ticks or mapToGlobal.
 */
#include "core/ui/qt_core_services.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "core/input_state.h"
#include "core/message_pump.h"
#include "core/run_process.h"
#include "core/ui/ui_services_install.h"

namespace vx {
namespace {

class QtCoreServices : public ::testing::Test {
 protected:
  void SetUp() override { InstallUiServices(); }
};

TEST_F(QtCoreServices, WaitsKeepTheEventLoopRunning) {
  int fired = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
  timer.start(10);
  WaitDispatchingMessages(120);
  // A 10 ms timer can fire about 12 times in 120 ms; asking for 3 leaves room for a loaded
  // machine.
  EXPECT_GE(fired, 3);
  // A helper program's wait keeps the loop running too.
  int before = fired;
  EXPECT_EQ(RunAndWait("sleep", {"0.3"}), 0);
  EXPECT_GT(fired, before);
}

TEST_F(QtCoreServices, CursorOverridesTheWholeProgramUntilTheArrowReturns) {
  ChangeCursor(IDC_WAIT);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // The call returns the cursor it replaces, so a caller can put it back.
  EXPECT_EQ(ChangeCursor(IDC_SIZEWE), IDC_WAIT);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
  ChangeCursor(IDC_ARROW);
  // The arrow removes the override instead of setting one; null also shows that the two earlier
  // changes left nothing stacked.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtCoreServices, KeysAreDownBetweenPressAndRelease) {
  QWidget w;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier);
  EXPECT_FALSE(KeyIsDown('X'));
  QCoreApplication::sendEvent(&w, &press);
  EXPECT_TRUE(KeyIsDown('X'));
  EXPECT_FALSE(KeyIsDown('Y'));
  QCoreApplication::sendEvent(&w, &release);
  EXPECT_FALSE(KeyIsDown('X'));
  EXPECT_FALSE(ShiftIsDown());
}

TEST_F(QtCoreServices, ScreenAndTextMeasures) {
  EXPECT_GE(TaskbarHeight(), 0);
  QWidget w;
  w.move(100, 50);
  w.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(ClientToScreenX(&w, 5), w.mapToGlobal(QPoint(5, 5)).x());
  EXPECT_EQ(ClientToScreenY(&w, 5), w.mapToGlobal(QPoint(5, 5)).y());
  EXPECT_EQ(ClientToScreenX(nullptr, 5), 5);
  // The extent is packed: width in the low 16 bits, height in the high 16.
  uint32_t small = TextExtentW(w.font(), "ab"), wide = TextExtentW(w.font(), "abababab");
  EXPECT_GT(wide & 0xFFFF, small & 0xFFFF);
  EXPECT_EQ(wide >> 16, small >> 16);
  EXPECT_GT(small >> 16, 0u);
}

}  // namespace
}  // namespace vx
