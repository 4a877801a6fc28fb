// The accompaniment folders from the program's start-up: a missing generator
// folder brings up "Select Folders" when a picker needs it; a stored folder
// on detached media is kept; the Vivoparts folder's name is checked before
// closing; a new generator folder closes the generator that runs.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <csignal>
#include <filesystem>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/generator_pickers.h"
#include "accompaniment/ui/select_folders_dialog.h"
#include "accompaniment/ui/song_settings_dialog.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "platform/paths.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

class GeneratorFoldersEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    if (GeneratorProcess() > 0) ::kill(GeneratorProcess(), SIGTERM);
    GeneratorWindow = 0;
    HNFolder.clear();
    test::ProgramTest::TearDown();
  }
  static std::string BuiltGenerator() { return ExecutableFolderPath() + "HN/"; }
  // Answers the folders dialog: fill lets the test act on it, then OK.
  void AnswerFolders(std::function<void(TSelectFoldersDialog*)> fill) {
    answers.push_back([fill](QDialog* d) {
      auto* f = qobject_cast<TSelectFoldersDialog*>(d);
      if (!f) {
        d->reject();
        return;
      }
      fill(f);
      f->OKButton->click();
    });
  }
};

TEST_F(GeneratorFoldersEndToEnd, AMissingGeneratorFolderBringsUpTheDialogWhenAPickerNeedsIt) {
  HNFolder = "/nonexistent/accompaniment/HN/";
  ASSERT_TRUE(StartUp());
  std::string shown;
  // The dialog offers the generator folder beside the program in its place.
  AnswerFolders([&](TSelectFoldersDialog* f) {
    shown = f->Edit1->text().toStdString();
    test::SaveScreenshot(f, "select_folders_dialog");
  });
  FlashMessageLog.clear();
  EXPECT_EQ(GetMidiSoloistNumber(), -1) << "the picker ends with its none result";
  EXPECT_EQ(shown, BuiltGenerator());
  EXPECT_EQ(HNFolder, BuiltGenerator());
  EXPECT_EQ(ReadStyleLocationIni(), BuiltGenerator());
  bool told = false;
  for (const std::string& m : FlashMessageLog) told = told || m.find(PS(3342)) != std::string::npos;
  EXPECT_TRUE(told);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(GeneratorFoldersEndToEnd, AFolderOnDetachedMediaIsKeptAndTheVivopartsNameIsChecked) {
  ASSERT_TRUE(StartUp());
  SetGenOptText(TGeneratorOption::VivopartsFolder, "/media/usbstick/Vivoparts/");
  const std::string tmp = test::MakeTempDir("vivoparts");
  fs::create_directories(tmp + "Vivoparts/Old Vivoparts");
  fs::create_directories(tmp + "Libraries/Vivoparts");
  std::string kept;
  bool stillOpen = false;
  answers.push_back([&](QDialog* d) {
    auto* f = qobject_cast<TSelectFoldersDialog*>(d);
    if (!f) {
      d->reject();
      return;
    }
    kept = f->Edit2->text().toStdString();
    // Its first occurrence of the word is not at the end: asked, No stays.
    f->Edit2->setText(QString::fromStdString(tmp + "Vivoparts/Old Vivoparts"));
    f->OKButton->click();
    stillOpen = f->isVisible();
    f->Edit2->setText(QString::fromStdString(tmp + "Libraries/Vivoparts"));
    f->OKButton->click();
  });
  AnswerBox(QMessageBox::No);
  RunGeneratorFolders(false);
  EXPECT_EQ(kept, "/media/usbstick/Vivoparts/");
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(GenOptText(TGeneratorOption::VivopartsFolder), tmp + "Libraries/Vivoparts/");
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes[1].find(PS(3453)), std::string::npos) << boxes[1];
  EXPECT_TRUE(EndsWithText("/x/Libraries/Vivoparts", "Vivoparts"));
  EXPECT_FALSE(EndsWithText("/x/Vivoparts/Old Vivoparts", "Vivoparts"));
}

TEST_F(GeneratorFoldersEndToEnd, ANewGeneratorFolderClosesTheRunningGenerator) {
  ASSERT_TRUE(StartUp());
  // A request starts the generator of the built folder.
  SetGenOptText(TGeneratorOption::SongStyleFile, "SWING.STY");
  EXPECT_EQ(GetMidiLongStyleName(), "Medium Swing");
  ASSERT_NE(GeneratorWindow, 0u);
  const pid_t running = GeneratorProcess();
  ASSERT_GT(running, 0);
  const std::string copy = test::MakeTempDir("other_hn");
  fs::copy(BuiltGenerator(), copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  AnswerFolders([&](TSelectFoldersDialog* f) { f->Edit1->setText(QString::fromStdString(copy)); });
  RunGeneratorFolders(false);
  EXPECT_EQ(HNFolder, copy);
  EXPECT_EQ(GeneratorWindow, 0u);
  EXPECT_TRUE(WaitFor([running] { return ::kill(running, 0) != 0; })) << "the old generator ended";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
