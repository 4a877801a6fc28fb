/*
 * Drives the flash-message pop-up through its show calls, its timer handler and mouse clicks, and
 * reads the result from the labels, the height and the visibility of the shared AlertForm. Time
 * comes from a fake clock that the tests move by hand, except in the one test of the real timer.
 * An important alert takes the upper label and a plain one the lower; when one ends, the other
 * stays with its own end time and action. The fixture sets the clock, the action handlers and the
 * services before a test and takes them away after it.
 */
#include "core/ui/alerter_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/screenshot.h"
#include "core/ui/ui_services_install.h"
#include "core/ui_services.h"

namespace vx {
namespace {

// Current time in milliseconds as the alert code sees it through FakeClock; it stands still until
// a test adds to it.
uint32_t g_now = 100000;
uint32_t FakeClock() { return g_now; }
int g_action1 = 0, g_action2 = 0;

// sendEvent delivers both events before it returns, so the effect of a click can be checked on the
// next line. The release reports no buttons held, because the button is already up by then.
void MouseOn(QWidget* w, Qt::MouseButton button) {
  const QPointF pos(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), button, button, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), button, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

class AlerterTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_now = 100000;
    g_action1 = g_action2 = 0;
    SetAlertClock(FakeClock);
    SetAlertActionHandler(1, [] { ++g_action1; });
    SetAlertActionHandler(2, [] { ++g_action2; });
    InstallUiServices();
    // The log file is removed and the log in memory reset, so that a test can count entries
    // without those of an earlier one.
    std::remove(FlashMessageLogPath().c_str());
    ResetFlashMessageLog();
  }
  // Clock, handlers and services are process-wide, so they are put back here or the next test
  // would inherit them. The form goes first, while the clock it uses is still set.
  void TearDown() override {
    FreeAlert();
    SetAlertClock(nullptr);
    SetAlertActionHandler(1, nullptr);
    SetAlertActionHandler(2, nullptr);
    UiServices = TUiServices{};
    SetShowAlertHandler(nullptr);
    ResetFlashMessageLog();
    UiTest::TearDown();
  }
  // Time passes and the 100 ms timer ticks.
  void Advance(uint32_t ms) {
    // The clock has to move before the tick, since the handler judges by the current time. One
    // call stands for the whole step, however long it is.
    g_now += ms;
    AlertForm->AlerterTimerTimer();
  }
  std::string Label1() const { return AlertForm->AlerterLabel1->text().toStdString(); }
  std::string Label2() const { return AlertForm->AlerterLabel2->text().toStdString(); }
};

// Shown at 100000 for 3000 ms, the alert is still there at 102900 and gone at the tick of 103100.
TEST_F(AlerterTest, PlainAlert_ShowsAtTopRightAndHidesWhenItsTimeIsUp) {
  ShowFlashMessage(3000, "Saved");
  ASSERT_NE(AlertForm, nullptr);
  EXPECT_TRUE(AlertForm->isVisible());
  EXPECT_EQ(Label1(), "Saved");
  EXPECT_EQ(AlertForm->height(), TAlerterForm::kOneAlertHeight);
  EXPECT_EQ(AlertForm->y(), 44);
  Advance(2900);
  EXPECT_TRUE(AlertForm->isVisible());
  Advance(200);
  EXPECT_FALSE(AlertForm->isVisible());
  EXPECT_EQ(Label1(), "");
  // A hidden form holds 1 here, neither 0 nor the time that ran out.
  EXPECT_EQ(AlertForm->AlerterHideTime, 1u);
}

// Both times run from the moment of showing: the important alert ends at 102000 and the plain one
// at 105000. Moving up at 102100 does not restart the plain one, so it is gone at 105100.
TEST_F(AlerterTest, PlainUnderImportant_GrowsThenMovesUpWhenImportantEnds) {
  ShowImportantFlashMessage(2000, "Important");
  ShowFlashMessage(5000, "Plain");
  EXPECT_EQ(Label1(), "Important");
  EXPECT_EQ(Label2(), "Plain");
  EXPECT_EQ(AlertForm->height(), TAlerterForm::kTwoAlertsHeight);
  test::SaveScreenshot(AlertForm, "alert_two_levels");

  Advance(2100);
  EXPECT_TRUE(AlertForm->isVisible());
  EXPECT_EQ(Label1(), "Plain");
  EXPECT_EQ(Label2(), "");
  EXPECT_EQ(AlertForm->height(), TAlerterForm::kOneAlertHeight);
  EXPECT_FALSE(AlertForm->ShowingImportantAlert);

  Advance(3000);
  EXPECT_FALSE(AlertForm->isVisible());
}

// The plain alert was there first and is moved to the second label with its end at 101500 and its
// action 2. The important one runs on to 106000.
TEST_F(AlerterTest, ImportantOverPlain_PushesPlainDownWithItsOwnTimeAndAction) {
  ShowFlashMessageWithSimpleAction(1500, "Plain with action", 2);
  ShowImportantFlashMessage(6000, "Important");
  EXPECT_EQ(Label1(), "Important");
  EXPECT_EQ(Label2(), "Plain with action");
  EXPECT_EQ(AlertForm->ActionNumber2, 2);
  EXPECT_EQ(AlertForm->height(), TAlerterForm::kTwoAlertsHeight);

  // The lower alert ends first; the important one stays alone.
  Advance(1600);
  EXPECT_EQ(Label2(), "");
  EXPECT_EQ(AlertForm->height(), TAlerterForm::kOneAlertHeight);
  EXPECT_TRUE(AlertForm->isVisible());
  Advance(4500);
  EXPECT_FALSE(AlertForm->isVisible());
}

TEST_F(AlerterTest, ZeroTime_HidesPlainAtOnceButKeepsImportantUntilItsTime) {
  ShowFlashMessage(5000, "Plain");
  ShowFlashMessage(0, "");
  EXPECT_FALSE(AlertForm->isVisible());

  ShowImportantFlashMessage(5000, "Important");
  ShowFlashMessage(0, "ignored");
  EXPECT_TRUE(AlertForm->isVisible());
  // The clock moves without a tick, so it is the zero-time call itself that finds the important
  // alert expired and hides it.
  g_now += 5001;
  ShowFlashMessage(0, "ignored");
  EXPECT_FALSE(AlertForm->isVisible());
  // Neither call logged anything beyond the two shown alerts and the run header.
  EXPECT_EQ(FlashMessageLog.size(), 3u);
}

TEST_F(AlerterTest, Clicks_RightKeepsLeftDismissesAndActionsAnswer) {
  ShowFlashMessage(1000, "Keep me");
  // A right click lifts the time limit: the 1000 ms alert is still up a minute later.
  MouseOn(AlertForm->AlerterLabel1, Qt::RightButton);
  Advance(60000);
  EXPECT_TRUE(AlertForm->isVisible());
  MouseOn(AlertForm->AlerterLabel1, Qt::LeftButton);
  EXPECT_FALSE(AlertForm->isVisible());

  // A lone alert with an action goes on a click and performs it, once.
  ShowFlashMessageWithAction(10000, "Click to switch on", 1);
  MouseOn(AlertForm->AlerterLabel1, Qt::LeftButton);
  EXPECT_FALSE(AlertForm->isVisible());
  EXPECT_EQ(g_action1, 1);
  EXPECT_EQ(AlertForm->ActionNumber, 0);
  // The event reaches the label although the form is hidden; the action does not run again because
  // its number was cleared by the first click.
  MouseOn(AlertForm->AlerterLabel1, Qt::LeftButton);
  EXPECT_EQ(g_action1, 1);

  // With an action on top and a second alert below, a left click keeps both.
  FreeAlert();
  // An alert made by ShowFlashMessageWithAction takes the upper label, one made by
  // ShowFlashMessageWithSimpleAction the lower, so the click below has to run action 2.
  ShowFlashMessageWithAction(10000, "Important with action", 1);
  ShowFlashMessageWithSimpleAction(8000, "Second with action", 2);
  MouseOn(AlertForm->AlerterLabel2, Qt::LeftButton);
  EXPECT_EQ(g_action2, 1);
  EXPECT_TRUE(AlertForm->isVisible());
  EXPECT_EQ(Label2(), "Second with action");
}

TEST_F(AlerterTest, ActionOfLowerAlertMovesUpWithIt) {
  ShowFlashMessageWithAction(1000, "Important", 1);
  ShowFlashMessageWithSimpleAction(8000, "Lower", 2);
  Advance(1100);
  ASSERT_EQ(Label1(), "Lower");
  // The label clicked is the one that action 1 belonged to until the upper alert ended.
  MouseOn(AlertForm->AlerterLabel1, Qt::LeftButton);
  EXPECT_EQ(g_action1, 0);
  EXPECT_EQ(g_action2, 1);
}

TEST_F(AlerterTest, LongWordsBreakAt44Characters) {
  ShowAlert(std::string(60, 'w'), 2000);
  EXPECT_EQ(Label1(), std::string(44, 'w') + " " + std::string(16, 'w'));
  EXPECT_TRUE(FlashMessageLog.empty());  // the pop-up alone logs nothing
}

TEST_F(AlerterTest, RealTimer_HidesTheAlert) {
  // A null clock brings back real time, so the form's own timer must do the hiding and the loop
  // below has to process events for it to fire. The 5 second limit turns a stuck alert into a
  // failure instead of a hang.
  SetAlertClock(nullptr);
  QElapsedTimer t;  // started before the alert, so a slow show cannot shorten what is measured
  t.start();
  ShowFlashMessage(200, "Short");
  ASSERT_TRUE(AlertForm->isVisible());
  while (AlertForm->isVisible() && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(AlertForm->isVisible());
  EXPECT_GE(t.elapsed(), 150);
}

// -5 lies below 0, so the default 3 comes back with error 2. The text reaches the pop-up through
// the services installed in SetUp, and no modal box waits for an answer.
TEST_F(AlerterTest, TypedInputRangeError_ShowsInThePopUp) {
  QWidget form;
  auto* edit = new QLineEdit(&form);
  edit->setText("-5");
  int32_t error = 0;
  EXPECT_EQ(GetEditInt(edit, 0, 10, error, 3), 3);
  EXPECT_EQ(error, 2);
  ASSERT_NE(AlertForm, nullptr);
  EXPECT_TRUE(AlertForm->isVisible());
  EXPECT_NE(Label1().find(PS(32)), std::string::npos);
}

}  // namespace
}  // namespace vx
