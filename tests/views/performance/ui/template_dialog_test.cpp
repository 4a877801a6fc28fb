// The template chooser: which files it lists, a click choosing at once, the
// empty folder's message, and no dialog while the song plays.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "core/shared_records.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "platform/paths.h"
#include "song/shared_globals.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/test_home.h"
#include "views/performance/ui/template_dialog.h"

namespace vx {
namespace {

// Runs ChooseTemplate against a real template folder that is emptied around each test. The call
// blocks while its dialog is open, so each test first installs a modal hook that queues an action
// on the dialog; the action runs once the dialog's event loop turns and closes it. ChooseTemplate
// then returns the file name, or an empty string if nothing was chosen.
class TemplateDialogTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::filesystem::remove_all(TemplateFolder());
    std::filesystem::create_directories(TemplateFolder());
  }
  void TearDown() override {
    std::filesystem::remove_all(TemplateFolder());
    // One test points this at a record on its own stack, so the pointer must not outlive that
    // test.
    Song.Switches = nullptr;
    UiTest::TearDown();
  }
};

TEST_F(TemplateDialogTest, ListsOnlySeqFilesAndAClickChoosesTheRow) {
  // The extension must match as a whole but in either case: X.SEQ2 is left out, Band.SEQ and x.seq
  // are kept.
  for (const char* n : {"X.SEQ2", "x.seq", "Band.SEQ", "readme.txt"}) test::WriteFileBytes(TemplateFolder() + n, "x");
  std::vector<std::string> listed;
  SetModalHook([&](QDialog* d) {
    QTimer::singleShot(0, d, [&listed, d] {
      auto* list = d->findChild<QListWidget*>("ListBox1");
      for (int i = 0; i < list->count(); ++i) listed.push_back(list->item(i)->text().toStdString());
      QListWidgetItem* band = list->findItems("Band.SEQ", Qt::MatchExactly).value(0);
      list->setCurrentItem(band);
      // Selecting a row in code does not emit itemClicked, so the click is signalled by hand.
      emit list->itemClicked(band);
    });
  });
  EXPECT_EQ(ChooseTemplate(nullptr), "Band.SEQ");
  // Sorting keeps the check independent of the order in which the rows are listed.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"Band.SEQ", "x.seq"}));
}

TEST_F(TemplateDialogTest, CancelAndAnEmptyFolderGiveNoName) {
  test::WriteFileBytes(TemplateFolder() + "a.seq", "x");
  SetModalHook([](QDialog* d) { QTimer::singleShot(0, d, [d] { d->reject(); }); });
  EXPECT_EQ(ChooseTemplate(nullptr), "");

  std::filesystem::remove(TemplateFolder() + "a.seq");
  std::vector<std::string> texts;
  SetModalHook([&texts](QDialog* d) {
    QTimer::singleShot(0, d, [&texts, d] {
      // The message may come as either of two box classes, and each must be accepted or the call
      // would never return.
      if (auto* box = qobject_cast<QMessageBox*>(d)) {
        texts.push_back(box->text().toStdString());
        box->accept();
      } else if (auto* own = qobject_cast<TMsgBoxDlg*>(d)) {
        texts.push_back(own->windowTitle().toStdString());
        own->accept();
      }
    });
  });
  EXPECT_EQ(ChooseTemplate(nullptr), "");
  // Exactly one box appeared: the message, with no empty chooser before or after it.
  ASSERT_EQ(texts.size(), 1u);
}

TEST_F(TemplateDialogTest, NoDialogWhileTheClockRuns) {
  test::WriteFileBytes(TemplateFolder() + "a.seq", "x");
  TSwitchesRec running{};
  running.ClockRunning = true;
  Song.Switches = &running;
  bool shown = false;
  SetModalHook([&shown](QDialog* d) {
    shown = true;
    // Should a dialog appear after all, this closes it, so the test fails on the flag and does not
    // hang.
    QTimer::singleShot(0, d, [d] { d->reject(); });
  });
  EXPECT_EQ(ChooseTemplate(nullptr), "");
  EXPECT_FALSE(shown);
}

}  // namespace
}  // namespace vx
