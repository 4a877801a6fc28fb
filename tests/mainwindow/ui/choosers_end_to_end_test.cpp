// The list chooser and the custom-choice dialog as a user drives them.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "accompaniment/list_chooser.h"
#include "accompaniment/ui/list_chooser_dialog.h"
#include "core/message_catalogue.h"
#include "core/ui/custom_choice_dialog.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

using ChoosersEndToEnd = test::ProgramTest;

// Each test queues a handler in answers and then makes the call that opens the dialog. The handler
// works on the live widgets and closes the dialog, so the call can return its result. Findings go
// into captured locals, which are checked once the call is back.
TEST_F(ChoosersEndToEnd, CustomChoiceWithTwoCaptionsNoCancelAndEscape) {
  ASSERT_TRUE(StartUp());
  int height = 0;
  bool thirdShown = true, cancelShown = true, secondIsDefault = false;
  answers.push_back([&](QDialog* d) {
    height = d->height();
    // isVisibleTo(d) reports a button's own hidden state relative to the dialog, whether or not
    // the dialog itself is on screen.
    thirdShown = d->findChild<QPushButton*>("Choice3")->isVisibleTo(d);
    cancelShown = d->findChild<QPushButton*>("CancelButton")->isVisibleTo(d);
    secondIsDefault = d->findChild<QPushButton*>("Choice2")->isDefault();
    // Escape answers 0 even with a default choice.
    QTest::keyPress(d, Qt::Key_Escape);
    QTest::keyRelease(d, Qt::Key_Escape);
  });
  // The two empty captions and the false leave only Yes and No; the last argument, 2, makes the
  // second button the default.
  EXPECT_EQ(CustomChoiceDialog("Keep the folders?", "Yes", "No", "", "", false, 2), 0);
  EXPECT_EQ(height, 331 - 3 * 32 - 30) << "three button heights plus 30 pixels shorter";
  EXPECT_FALSE(thirdShown);
  EXPECT_FALSE(cancelShown);
  EXPECT_TRUE(secondIsDefault);
  // A click answers with the button's number; Cancel with 0.
  answers.push_back([](QDialog* d) { d->findChild<QPushButton*>("Choice3")->click(); });
  EXPECT_EQ(CustomChoiceDialog("Which?", "a", "b", "c", "", true, 1), 3);
  answers.push_back([](QDialog* d) { d->findChild<QPushButton*>("CancelButton")->click(); });
  EXPECT_EQ(CustomChoiceDialog("Which?", "a", "b", "c", "d", true, 1), 0);
  // The streamed front() is evaluated only when the check fails, so an empty list is never read.
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(ChoosersEndToEnd, TheListChooserFiltersByWordsAndEnterInTheFilterDoesNotClose) {
  ASSERT_TRUE(StartUp());
  const std::string memoFile = test::MakeTempDir("memo") + "memo.txt";
  test::WriteFileBytes(memoFile, "A memo from a file");
  ListChoice.ChooserItems = {"Jazz Brushes", "Rock Straight", "Jazz Sticks", "Bossa Nova"};
  // Memos pair with items by position. The GETFILE: entry names a file whose text is shown in
  // place of the entry.
  ListChoice.ChooserMemos = {"soft brush sweeps", "GETFILE:" + memoFile, "ride cymbal", "brush and rim"};
  ListChoice.ChooserFilter.clear();
  ListChoice.ChooserIndex = 1;
  ListChoice.ChooserCaption = "Presets";
  int rows = -1, rowsAfter = -1;
  std::string count, fileMemo, caption;
  bool openAfterEnter = false;
  answers.push_back([&](QDialog* d) {
    auto* x = qobject_cast<Txsl2Dialog*>(d);
    // A failed ASSERT here leaves only the lambda, not the test.
    ASSERT_NE(x, nullptr);
    caption = x->windowTitle().toStdString();
    x->ListBox1->setCurrentRow(1);
    fileMemo = x->MemoID201->toPlainText().toStdString();
    x->Edit1->setFocus();
    // Both words must match, in any case: Jazz Sticks lacks "brush" and Bossa Nova lacks "jazz",
    // so both drop out.
    QTest::keyClicks(x->Edit1, "jazz, BRUSH");
    rows = x->ListBox1->count();  // Jazz Brushes, and Rock Straight: the current one
    count = x->Label2->text().toStdString();
    test::SaveScreenshot(x, "list_chooser_filtered");
    // Return in a QDialog normally presses its default button, so the filter box has to keep the
    // key to itself.
    QTest::keyClick(x->Edit1, Qt::Key_Return);
    openAfterEnter = x->isVisible();
    // Row 0 of the filtered list is Jazz Brushes, also item 0 of the full list, hence ChooserIndex
    // 0 below.
    x->ListBox1->setCurrentRow(0);
    QTest::mouseClick(x->OK, Qt::LeftButton);
    rowsAfter = x->ListBox1->count();
  });
  ASSERT_TRUE(RunListChooser());
  EXPECT_EQ(caption, "Presets");
  EXPECT_EQ(fileMemo, "A memo from a file");
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(count, "2 " + PS(5671));
  EXPECT_TRUE(openAfterEnter);
  EXPECT_EQ(rowsAfter, 2);
  EXPECT_EQ(ListChoice.ChooserIndex, 0);
  EXPECT_EQ(ListChoice.ChooserFilter, "jazz, BRUSH");
  EXPECT_TRUE(ListChoice.ChooserCaption.empty()) << "the caption is for one run";
  // No memos: no dialog at all.
  ListChoice.ChooserMemos.clear();
  EXPECT_FALSE(RunListChooser());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
