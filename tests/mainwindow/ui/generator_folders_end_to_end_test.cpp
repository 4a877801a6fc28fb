// The accompaniment folders from the program's start-up: a missing generator
// folder brings up "Select Folders" when a picker needs it; a stored folder
// on detached media is kept; the Vivoparts folder's name is checked before
// closing; a new generator folder closes the generator that runs.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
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
#include "songfiles/ui/melody_soloist_dialog.h"
#include "core/flash_messages.h"
#include "core/song_texts.h"
#include "editing/generation/accomp_generation.h"
#include "core/message_catalogue.h"
#include "platform/paths.h"
#include "settings/config_file.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/first_start.h"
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
    GenBridge.HNFolder.clear();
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

TEST_F(GeneratorFoldersEndToEnd, AMissingGeneratorFolderBringsUpTheDialogAtStartUpAndWhenAPickerNeedsIt) {
  GenBridge.HNFolder = "/nonexistent/accompaniment/HN/";
  std::string shown;
  // The dialog offers the generator folder beside the program in its place.
  std::string label, button;
  AnswerFolders([&](TSelectFoldersDialog* f) {
    shown = f->Edit1->text().toStdString();
    label = f->Label1->text().toStdString();
    button = f->Button1->text().toStdString();
    test::SaveScreenshot(f, "select_folders_dialog");
  });
  ASSERT_TRUE(StartUp());
  // The designed captions in English.
  EXPECT_EQ(label.rfind("OPTIONAL: ", 0), 0u) << label;
  EXPECT_EQ(button, "Select...");
  EXPECT_EQ(shown, BuiltGenerator());
  EXPECT_EQ(GenBridge.HNFolder, BuiltGenerator());
  EXPECT_EQ(ReadStyleLocationIni(), BuiltGenerator());
  // Later, a picker meets a generator folder that has gone.
  GenBridge.HNFolder = "/nonexistent/accompaniment/HN/";
  shown.clear();
  AnswerFolders([&](TSelectFoldersDialog* f) { shown = f->Edit1->text().toStdString(); });
  FlashMessageLog.clear();
  EXPECT_EQ(GetMidiSoloistNumber(), -1) << "the picker ends with its none result";
  EXPECT_EQ(shown, BuiltGenerator());
  EXPECT_EQ(GenBridge.HNFolder, BuiltGenerator());
  bool told = false;
  for (const std::string& m : FlashMessageLog) told = told || m.find(PS(3342)) != std::string::npos;
  EXPECT_TRUE(told);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A first start (no configuration file yet) shows the dialog with the
// folders of the generator beside the program filled in, even though they
// are valid; the folders it is answered with are kept, and the next start
// takes them from the configuration file without asking.
TEST_F(GeneratorFoldersEndToEnd, AFirstStartAsksForTheFoldersAndTheNextStartKeepsThem) {
  firstStart = true;
  // The patch names and the MIDI output are already settled: only the
  // configuration file is missing.
  test::InstallFirstStartSettings(SettingsFolderPath(), MidiOutDeviceName(0));
  const std::string config = SettingsFolderPath() + GetConfigFileName();
  fs::remove(config);
  SetGenOptText(TGeneratorOption::VivopartsFolder, BuiltGenerator() + "Vivoparts/");
  SetGenOptText(TGeneratorOption::DrumsFolder, BuiltGenerator() + "Drums/");
  const std::string mine = test::MakeTempDir("own_library") + "Vivoparts/";
  fs::create_directories(mine);
  std::string shownHN, shownVivoparts, shownDrums;
  AnswerFolders([&](TSelectFoldersDialog* f) {
    shownHN = f->Edit1->text().toStdString();
    shownVivoparts = f->Edit2->text().toStdString();
    shownDrums = f->Edit3->text().toStdString();
    f->Edit2->setText(QString::fromStdString(mine));
  });
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(boxes.size(), 1u) << "the folders dialog, once";
  EXPECT_EQ(shownHN, BuiltGenerator());
  EXPECT_EQ(shownVivoparts, BuiltGenerator() + "Vivoparts/");
  EXPECT_EQ(shownDrums, BuiltGenerator() + "Drums/");
  EXPECT_EQ(GenOptText(TGeneratorOption::VivopartsFolder), mine);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();

  // Exit writes the configuration file; the next start reads the folder from it.
  QAction* exit = form->MenuExit;
  ASSERT_TRUE(exit && exit->isEnabled());
  exit->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(fs::exists(config));
  form.reset();
  ResetMainWindowState();
  SetGenOptText(TGeneratorOption::VivopartsFolder, "");
  boxes.clear();
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(GenOptText(TGeneratorOption::VivopartsFolder), mine);
  EXPECT_EQ(GenOptText(TGeneratorOption::DrumsFolder), BuiltGenerator() + "Drums/");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Past the first start, the generator beside the program and its libraries
// as the folders dialog kept them: no dialog.
TEST_F(GeneratorFoldersEndToEnd, AStartWithTheBuiltGeneratorsFoldersKeptAsksNothing) {
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(GenOptText(TGeneratorOption::DrumsFolder), BuiltGenerator() + "Drums/");
  EXPECT_EQ(GenOptText(TGeneratorOption::VivopartsFolder), BuiltGenerator() + "Vivoparts/");
}

TEST_F(GeneratorFoldersEndToEnd, ThePathsItemShowsTheDialogEvenWhenTheUserChoseNotToSeeIt) {
  ASSERT_TRUE(StartUp());
  SetGenOptNumber(TGeneratorOption::NoFoldersDialog, 1);
  // Nothing is derived or shown on the way to a picker while it is set.
  RunGeneratorFolders(true);
  EXPECT_TRUE(boxes.empty());
  QAction* paths = nullptr;
  for (QAction* a : form->findChildren<QAction*>())
    if (a->objectName() == "PathsforHNandVivoparts1") paths = a;
  ASSERT_NE(paths, nullptr);
  bool ticked = true;
  AnswerFolders([&](TSelectFoldersDialog* f) { ticked = f->CheckBox1->isChecked(); });
  paths->trigger();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(ticked);
  EXPECT_EQ(GenOptNumber(TGeneratorOption::NoFoldersDialog), 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Generate All checks the folders first: a generator folder that holds no
// generator is told and the folders dialog shows (even to a user who chose
// not to see it), and the generation goes on with the folder chosen there; a
// Vivopart style without its Vivoparts folder is told and nothing is generated.
TEST_F(GeneratorFoldersEndToEnd, GenerationChecksTheFoldersFirst) {
  ASSERT_TRUE(StartUp());
  auto told = [](int id) {
    for (const std::string& m : FlashMessageLog)
      if (m.find(PS(id)) != std::string::npos) return true;
    return false;
  };
  auto generateAll = [&] {
    form->AdjustMenu(Song.TrackVars->CurrentTrack);
    QAction* all = form->findChild<QAction*>("MenuGenerateEntireSong1");
    ASSERT_NE(all, nullptr);
    all->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  };
  SongStyle = "BRISKSTD.STY";
  GenBridge.HNFolder = test::MakeTempDir("not_a_generator");
  SetGenOptNumber(TGeneratorOption::NoFoldersDialog, 1);
  bool dialog = false;
  AnswerFolders([&](TSelectFoldersDialog* f) {
    dialog = true;
    f->Edit1->setText(QString::fromStdString(BuiltGenerator()));
  });
  FlashMessageLog.clear();
  generateAll();
  EXPECT_TRUE(told(5196));
  EXPECT_TRUE(dialog);
  EXPECT_EQ(GenBridge.HNFolder, BuiltGenerator());
  EXPECT_TRUE(AccompGen.LastGenerationReport.Ran) << "the generation went on";

  SongStyle = "_VPSTYLE.STY";
  SetGenOptText(TGeneratorOption::VivopartsFolder, "/nonexistent/Vivoparts/");
  AnswerFolders([](TSelectFoldersDialog*) {});
  FlashMessageLog.clear();
  generateAll();
  EXPECT_TRUE(told(3386));
  EXPECT_FALSE(AccompGen.LastGenerationReport.Ran);
}

// Saving as an accompaniment song file without the generator folder: the
// missing folder is told and the folders dialog shows (even to a user who
// chose not to see it), and the song file is made with the folder chosen.
TEST_F(GeneratorFoldersEndToEnd, SavingAnAccompanimentSongWithoutTheGeneratorFolderAsksForItAndGoesOn) {
  const char* song = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";
  ASSERT_TRUE(fs::exists(song)) << "openttd-openmsx is installed by scripts/setup";
  ASSERT_TRUE(StartUp());
  AnswerFile(song);
  form->findChild<QAction*>("MenuOpen")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_GT(Song.TrackVars->EventCount[3], 0);
  SongStyle = "BRISKSTD.STY";
  GenBridge.HNFolder = "/nonexistent/accompaniment/HN/";
  SetGenOptNumber(TGeneratorOption::NoFoldersDialog, 1);
  const std::string target = test::MakeTempDir("kxm_folders") + "theme.KXM";
  AnswerFile(target);
  answers.push_back([](QDialog* d) {
    auto* dialog = qobject_cast<TMelodySoloistSetupDialog*>(d);
    if (!dialog) return d->reject();
    dialog->TrackNameCombo1->setCurrentIndex(3);
    dialog->OKButton->click();
  });
  bool dialog = false;
  AnswerFolders([&](TSelectFoldersDialog* f) {
    dialog = true;
    f->Edit1->setText(QString::fromStdString(BuiltGenerator()));
  });
  FlashMessageLog.clear();
  form->findChild<QAction*>("MenuSaveAs")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  bool told = false;
  for (const std::string& m : FlashMessageLog) told |= m.find(PS(3342)) != std::string::npos;
  EXPECT_TRUE(told);
  EXPECT_TRUE(dialog);
  EXPECT_EQ(GenBridge.HNFolder, BuiltGenerator());
  EXPECT_TRUE(AccompGen.LastGenerationReport.Ran) << "the generation went on";
  EXPECT_TRUE(WaitFor([&] { return fs::exists(target); })) << "the song file was made";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

class FolderLocationsEndToEnd : public GeneratorFoldersEndToEnd {
 protected:
  void TearDown() override {
    std::error_code ec;
    fs::remove(FolderLocationsFile(), ec);
    GeneratorFoldersEndToEnd::TearDown();
  }
  static void WriteLocations(const std::string& text) {
    fs::create_directories(fs::path(FolderLocationsFile()).parent_path());
    test::WriteFileBytes(FolderLocationsFile(), text);
  }
  // The review question's button with the caption.
  void AnswerChoice(const std::string& caption) {
    answers.push_back([caption](QDialog* d) {
      for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text().toStdString() == caption && b->isVisible()) {
          b->click();
          return;
        }
      d->reject();
    });
  }
};

TEST_F(FolderLocationsEndToEnd, TheAccompanimentProgramsFoldersAreTakenOrOfferedOnce) {
  const std::string other = test::MakeTempDir("ticket_hn");
  fs::copy(BuiltGenerator(), other, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // A generator folder not set is taken from the file at start-up without a
  // question; a folder that does not exist is passed over.
  WriteLocations("HNLocation=" + other + "\r\nVIVOPARTSLOCATION=/nonexistent/Vivoparts\r\n");
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(GenBridge.HNFolder, other);
  EXPECT_EQ(ReadStyleLocationIni(), other);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  const std::string drums = GenOptText(TGeneratorOption::DrumsFolder), vivoparts = GenOptText(TGeneratorOption::VivopartsFolder);
  ASSERT_FALSE(drums.empty());

  // Folders set that differ: one review question, then a question for each.
  const std::string libs = test::MakeTempDir("ticket_libs");
  fs::create_directories(libs + "Drums");
  fs::create_directories(libs + "Vivoparts");
  WriteLocations("DrumsLocation=" + libs + "Drums\r\nVivopartsLocation=" + libs + "Vivoparts/\r\n");
  AnswerChoice(PS(3548));
  AnswerBox(QMessageBox::Yes);
  AnswerBox(QMessageBox::No);
  CompareGeneratorFolderTicket();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[1].find(PS(5713)), std::string::npos) << boxes[1];
  EXPECT_NE(boxes[1].find(libs + "Drums/"), std::string::npos) << boxes[1];
  EXPECT_NE(boxes[2].find(PS(5715)), std::string::npos) << boxes[2];
  EXPECT_EQ(GenOptText(TGeneratorOption::DrumsFolder), libs + "Drums/");
  EXPECT_EQ(GenOptText(TGeneratorOption::GeneratorFolder), libs);
  EXPECT_EQ(GenOptText(TGeneratorOption::VivopartsFolder), vivoparts);

  // "Do not ask again": nothing more is asked, now or at the next comparison.
  boxes.clear();
  AnswerChoice(PS(6190));
  CompareGeneratorFolderTicket();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(GenOptNumber(TGeneratorOption::NoFolderReviewQuestion), 1);
  CompareGeneratorFolderTicket();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(GenOptText(TGeneratorOption::VivopartsFolder), vivoparts);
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
  EXPECT_EQ(GenBridge.HNFolder, copy);
  EXPECT_EQ(GeneratorWindow, 0u);
  EXPECT_TRUE(WaitFor([running] { return ::kill(running, 0) != 0; })) << "the old generator ended";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
