/*
 * Drives the progress, gauge and waiting windows and the faded background without a user: clicks
 * are synthetic, and results are read from the widgets' public fields, from global counters and
 * from a registered message target. The fixture clears the process-wide state the tests share,
 * which is the two-level form and the main window pointer. The dialog tests follow the disabled
 * main window through closing and deletion. The background tests mostly compare row averages,
 * because the dither makes single pixels noisy.
 */
#include "core/ui/progress_forms.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

#include "core/faded_background.h"
#include "core/message_pump.h"
#include "core/ui/qt_core_services.h"
#include "core/ui/vx_form.h"
#include "platform/beep.h"
#include "platform/messages.h"
#include "platform/mmtime.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/screenshot.h"
#include "core/ui/ui_services_install.h"

namespace vx {
namespace {

class ProgressFormsTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    InstallUiServices();
  }
  void TearDown() override {
    // The two-level form is one global object; freeing it here makes the next test that needs it
    // build its own.
    FreeProgress2LevelForm();
    // Tests register a widget local to their body, which is already destroyed by now, so the
    // global pointer must not outlive the test.
    SetMainFormWidget(nullptr);
    UiTest::TearDown();
  }
};

TEST_F(ProgressFormsTest, ProgressForm_AdvancesAndAbortReachesThePollingLoop) {
  TProgressForm form;
  form.OpenProgress("Converting song.wav");
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.ProgressFileLabel->text(), "Converting song.wav");
  EXPECT_EQ(ProgressStepCount, 0);

  // A long operation steps the bar and polls the flag; a click arrives while
  // it lets messages run.
  QTimer::singleShot(0, form.AbortButton, [&] { test::Click(form.AbortButton); });
  int steps = 0;
  // The limit of 1000 ends the loop if the click is never delivered, so a failure shows in the
  // checks below and not as a hang.
  while (!form.WantToAbort && steps < 1000) {
    form.UpdateProgress(true);
    ++steps;
  }
  EXPECT_TRUE(form.WantToAbort);
  EXPECT_LT(steps, 1000);
  EXPECT_EQ(ProgressStepCount, steps);
  // The bar stops at 100 while the count goes on: after 130 steps the bar would show 100 and
  // ProgressStepCount 130.
  EXPECT_EQ(form.ProgressBar1->value(), std::min(steps, 100));
  form.CloseProgress();
  EXPECT_FALSE(form.isVisible());

  // Opening again starts from zero with the flag cleared.
  form.OpenProgress("Next");
  EXPECT_FALSE(form.WantToAbort);
  EXPECT_EQ(form.ProgressBar1->value(), 0);
  form.CloseProgress();
}

TEST_F(ProgressFormsTest, ProgressForm_BiggerSizeAndShortenedCaption) {
  TProgressForm form;
  form.BiggerSize = true;
  form.OpenProgress("x");
  EXPECT_EQ(form.width(), 800);
  EXPECT_EQ(form.ProgressBar1->width(), 374 + 402);
  // Opening uses the request up, so a later open gets the normal size unless the flag is set
  // again.
  EXPECT_FALSE(form.BiggerSize);

  form.SetCaption("short.wav");
  EXPECT_EQ(form.ProgressFileLabel->text(), "short.wav");
  const std::string longPath = "/home/user/music/" + std::string(300, 'p') + "/take.wav";
  form.SetCaption(longPath);
  const QString shown = form.ProgressFileLabel->text();
  EXPECT_TRUE(shown.endsWith("..."));
  // Without its three dots the text must be a prefix of the path: the cut is at the end, so the
  // file name is what gets lost.
  EXPECT_TRUE(QString::fromStdString(longPath).startsWith(shown.chopped(3)));
  EXPECT_LT(form.fontMetrics().horizontalAdvance(shown), form.ProgressFileLabel->width());
  form.CloseProgress();
}

TEST_F(ProgressFormsTest, TwoLevels_OpenUpdateCloseAndAbort) {
  EnsureProgress2LevelForm();
  TProgress2LevelForm* f = Progress2LevelForm;
  ASSERT_NE(f, nullptr);
  f->OpenProgress1("Songs", 0, true);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->ProgressBar1->maximum(), 100);  // 0 means 100
  EXPECT_TRUE(f->AbortButton->isVisibleTo(f));
  // The latest open decides about the Abort button: level 1 asked for it with true, and level 2
  // takes it away with false.
  f->OpenProgress2("Tracks", 8, false);
  EXPECT_EQ(f->ProgressBar2->maximum(), 8);
  EXPECT_FALSE(f->AbortButton->isVisibleTo(f));

  // An amount of zero advances by one, so two calls give 2. Any other amount used here is a
  // position: 40 then gives 40, not 42.
  f->UpdateProgress1(false, 0);
  f->UpdateProgress1(false, 0);
  EXPECT_EQ(f->ProgressAmt1, 2);
  f->UpdateProgress1(false, 40);
  EXPECT_EQ(f->ProgressBar1->value(), 40);
  f->UpdateProgress2(false, 5);
  EXPECT_EQ(f->ProgressBar2->value(), 5);
  test::SaveScreenshot(f, "progress_two_levels");

  // Closing a level hides its own bar while the other level is open; the form itself goes only
  // with the second close.
  f->CloseProgress1();
  EXPECT_TRUE(f->isVisible());
  EXPECT_FALSE(f->ProgressBar1->isVisibleTo(f));
  EXPECT_TRUE(f->ProgressBar2->isVisibleTo(f));
  f->CloseProgress2();
  EXPECT_FALSE(f->isVisible());

  f->OpenProgress1("Again", 10, true);
  EXPECT_FALSE(f->WantToAbort);
  test::Click(f->AbortButton);
  EXPECT_TRUE(f->WantToAbort);
  f->CloseProgress1();
  EnsureProgress2LevelForm();
  EXPECT_EQ(Progress2LevelForm, f);  // one shared form
}

TEST_F(ProgressFormsTest, GaugeDialog_CancelSetsCanceled) {
  TGaugeDialog dlg;
  dlg.show();
  dlg.SetProgress(55);
  EXPECT_EQ(dlg.Gauge1->value(), 55);
  // A value past the end is held at the maximum, so 150 shows as 100.
  dlg.SetProgress(150);
  EXPECT_EQ(dlg.Gauge1->value(), 100);
  EXPECT_FALSE(dlg.Canceled);
  test::Click(dlg.Button1);
  EXPECT_TRUE(dlg.Canceled);
}

// One message as the target received it, kept so that both the number of messages and their
// contents can be checked after dispatch.
struct TPosted {
  uint32_t msg;
  WPARAM w;
  LPARAM l;
};

TEST_F(ProgressFormsTest, MsgCancel_PostsItsOutcomeToTheOwnerOnce) {
  QWidget mainWindow;
  SetMainFormWidget(&mainWindow);
  std::vector<TPosted> posted;
  // The target appends to posted by reference, so it is unregistered at the end of the test,
  // before posted goes out of scope.
  const HWND owner = RegisterMessageTarget([&](uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
    posted.push_back({m, w, l});
    return 0;
  });

  struct {
    bool hasOK;
    int click;  // 0 none (destroyed), 1 OK, 2 Cancel
    // The message's w: 1 after OK, 2 after Cancel, 258 when the dialog is deleted without a click.
    WPARAM expected;
  } cases[] = {{false, 2, 2}, {true, 1, 1}, {true, 2, 2}, {false, 0, 258}};
  for (const auto& c : cases) {
    posted.clear();
    auto* dlg = new TMSGCANCEL(&mainWindow, owner);
    // The address is saved as a number now, because the message is checked after the dialog is
    // deleted and must still carry it.
    const LPARAM self = reinterpret_cast<LPARAM>(dlg);
    dlg->HasOKButton = c.hasOK;
    dlg->Text->setText("Waiting for the device");
    dlg->show();
    EXPECT_FALSE(mainWindow.isEnabled());
    EXPECT_EQ(dlg->OK->isVisible(), c.hasOK);
    if (!c.hasOK) {
      EXPECT_TRUE(dlg->Cancel->isDefault());
      // Positions are whole pixels, so a button may sit up to a pixel off the exact centre.
      EXPECT_NEAR(dlg->Cancel->x() + dlg->Cancel->width() / 2.0, dlg->width() / 2.0, 1.0);
    }
    if (c.click == 1) test::Click(dlg->OK);
    if (c.click == 2) test::Click(dlg->Cancel);
    if (c.click) {
      EXPECT_TRUE(mainWindow.isEnabled());
      dlg->close();  // a second way out posts nothing more
    }
    delete dlg;
    EXPECT_TRUE(mainWindow.isEnabled());
    // Dispatched after the delete, which shows that the outcome reaches the owner even when the
    // dialog no longer exists.
    DispatchPostedMessages();
    // An ASSERT, since the lines below read posted[0] and an empty vector has no such element.
    ASSERT_EQ(posted.size(), 1u) << c.click;
    EXPECT_EQ(posted[0].msg, WM_USER + 20);
    EXPECT_EQ(posted[0].w, c.expected);
    EXPECT_EQ(posted[0].l, self);
  }
  UnregisterMessageTarget(owner);
}

TEST_F(ProgressFormsTest, Message_KeepsMainWindowDisabledUntilFreedAndBeepsOnClose) {
  QWidget mainWindow;
  SetMainFormWidget(&mainWindow);
  // The test disables the window itself; closing the message must leave it so, and only the
  // deletion enables it.
  mainWindow.setEnabled(false);
  auto* msg = new TMESSAGE(&mainWindow);
  msg->Text->setText("Please wait");
  msg->show();
  const uint32_t beeps = MessageBeepCount();
  msg->close();
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
  EXPECT_FALSE(mainWindow.isEnabled());
  delete msg;
  EXPECT_TRUE(mainWindow.isEnabled());
}

TEST_F(ProgressFormsTest, FadedBackground_PlainOnFewColoursElseFade) {
  const QColor dark(208, 208, 208), face(240, 240, 240);
  // The last argument is the number of colours: 256 gives a plain fill with the face colour, 1 <<
  // 24 the fade.
  QImage plain = FadedBackgroundImage(50, 40, dark, face, 50, 256);
  for (int y : {0, 20, 39}) EXPECT_EQ(plain.pixelColor(10, y), face);
  QImage same = FadedBackgroundImage(50, 40, face, face, 50, 1 << 24);
  EXPECT_EQ(same.pixelColor(10, 0), face);

  QImage fade = FadedBackgroundImage(50, 40, dark, face, 50, 1 << 24);
  // The colours are greys, so green stands for all three channels, and the mean over a row evens
  // out the dither.
  auto rowGreen = [&](int y) {
    double s = 0;
    for (int x = 0; x < 50; ++x) s += fade.pixelColor(x, y).green();
    return s / 50;
  };
  EXPECT_NEAR(rowGreen(0), 208, 3);
  // Dithered with the rows two away by a clock-seeded noise: the mean of one
  // row of 50 pixels wanders a few levels either way.
  EXPECT_NEAR(rowGreen(20), 240, 7);
  EXPECT_NEAR(rowGreen(39), 208, 3);
}

// The dither is seeded from the clock: a box painted again after the clock
// moved on shows the same picture only when it is not made again. A new size
// makes a new picture that covers the box.
TEST_F(ProgressFormsTest, FadedBackground_MadeOncePerBoxSize) {
  TPaintBox box;
  box.resize(120, 60);
  QObject::connect(&box, &TPaintBox::Paint, &box, [&box](QPainter& p) {
    PaintFadedBackground(&box, p, QColor(160, 160, 160), QColor(240, 240, 240), 50);
  });
  if (ScreenColorCount() < kFadeMinimumColors) GTEST_SKIP() << "the screen gets a plain fill";
  const QImage first = box.grab().toImage();
  const uint32_t t0 = timeGetTime();
  // Spins until the millisecond clock moves on; within the same tick a picture made again could
  // get the same seed and pass for the kept one.
  while (timeGetTime() == t0) {
  }
  EXPECT_EQ(box.grab().toImage(), first);
  EXPECT_EQ(box.Fade.Image.size(), QSize(120, 60));

  box.resize(200, 90);
  const QImage bigger = box.grab().toImage();
  EXPECT_EQ(box.Fade.Image.size(), QSize(200, 90));
  EXPECT_EQ(bigger.size(), QSize(200, 90));
  // The fade still runs dark - light - dark over the new height.
  auto rowGreen = [&bigger](int y) {
    double s = 0;
    for (int x = 0; x < bigger.width(); ++x) s += bigger.pixelColor(x, y).green();
    return s / bigger.width();
  };
  EXPECT_NEAR(rowGreen(0), 160, 4);
  EXPECT_NEAR(rowGreen(45), 240, 6);
  EXPECT_NEAR(rowGreen(89), 160, 6);
}

}  // namespace
}  // namespace vx
