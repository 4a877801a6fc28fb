// The program's own open and save dialog, the helper program "vxfiledlg",
// as a musician meets it: ticked in File preferences, File > Open starts the
// helper from beside the program, its dialog answers through the exchange
// record and the song opens; Save As names the song without an extension and
// gets the chosen type's; the settings folder keeps no exchange file; Exit
// closes the helper. The helper's keyboard is VXW_FILEDLG_INPUT, a file of
// what the user types, one line a dialog.
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QPushButton>
#include <filesystem>

#include "core/file_dialog_options.h"
#include "core/file_helper_exchange.h"
#include "core/message_catalogue.h"
#include "platform/ipc.h"
#include "settings/program_start.h"
#include "setup/ui/file_pref_frame.h"
#include "setup/ui/preferences_dialog.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

bool HelperWindowOpen() {
  for (const TTopLevelWindow& w : EnumTopLevelWindows())
    if (w.Title == kFileHelperTitle) return true;
  return false;
}

class FileHelperEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    ProgramTest::SetUp();
    dir = test::MakeTempDir("filehelper");
    typed = dir + "typed.txt";
    setenv("VXW_FILEDLG_INPUT", typed.c_str(), 1);
  }

  void TearDown() override {
    CloseHelper();
    unsetenv("VXW_FILEDLG_INPUT");
    UseHelperFileDialog = 0;
    FileHelperUsable = true;
    ProgramTest::TearDown();
  }

  void CloseHelper() {
    for (const TTopLevelWindow& w : EnumTopLevelWindows())
      if (w.Title == kFileHelperTitle) {
        LRESULT ignored = 0;
        IpcSendMessage(w, WM_CLOSE, 0, 0, ignored, 2000);
      }
    WaitFor([] { return !HelperWindowOpen(); }, 5000);
  }

  void ChooseHelperInPreferences() {
    answers.push_front([](QDialog* d) {
      auto* p = qobject_cast<TTabbedPreferencesDlg*>(d);
      if (!p) return d->reject();
      p->PageControl1->setCurrentIndex(kPrefFile);
      p->FILEPREFDialog1->AdvancedLFNCheckbox->setChecked(true);
      p->OKButton->click();
    });
    form->findChild<QAction*>("MenuTabbedPreferences")->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  std::string dir, typed;
};

TEST_F(FileHelperEndToEnd, OpenAndSaveAsGoThroughTheHelperProgramAndExitClosesIt) {
  const auto smf = test::SmfTestFile();
  test::WriteFileBytes(dir + "tune.mid", std::string(smf.begin(), smf.end()));
  // Dialog 1 (Open) is given the song's full name, dialog 2 (Save As) a bare name.
  test::WriteFileBytes(typed, dir + "tune.mid\nhelper-song\n");
  ASSERT_TRUE(StartUp());
  ChooseHelperInPreferences();
  ASSERT_EQ(UseHelperFileDialog, 1);
  ASSERT_FALSE(HelperWindowOpen());

  form->findChild<QAction*>("MenuOpen")->trigger();
  ASSERT_TRUE(WaitFor([] { return !CurrentSongFile.empty(); })) << "the helper's choice opened no song";
  EXPECT_EQ(CurrentSongFile, dir + "tune.mid");
  EXPECT_TRUE(HelperWindowOpen()) << "the helper stays for the next dialog";
  EXPECT_FALSE(FileHelperWaiting);
  EXPECT_TRUE(form->isEnabled()) << "the main window is enabled again";
  EXPECT_FALSE(std::filesystem::exists(HelperExchangeFile())) << "the exchange file is erased after the answer";

  // Save As offers the song's own type (a MIDI file); the bare name takes its extension.
  form->MenuSaveAs->trigger();
  ASSERT_TRUE(WaitFor([this] { return CurrentSongFile == dir + "helper-song.MID"; }))
      << CurrentSongFile << " " << (boxes.empty() ? std::string() : boxes.back());
  EXPECT_EQ(test::ReadFileBytes(dir + "helper-song.MID").substr(0, 4), "MThd");
  EXPECT_GE(SaveFilterIndex, 2) << "the helper's filter entry comes back";
  EXPECT_TRUE(form->isEnabled());

  form->MenuExit->trigger();
  EXPECT_TRUE(WaitFor([] { return !HelperWindowOpen(); }, 5000)) << "closing the program closes the helper";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Cancel in the helper opens nothing and leaves the program as it was; with
// the option off the toolkit's own dialog shows and no helper starts.
TEST_F(FileHelperEndToEnd, CancelOpensNothingAndTheOptionOffKeepsTheOwnDialog) {
  test::WriteFileBytes(typed, "\n");
  ASSERT_TRUE(StartUp());
  bool ownDialog = false;
  answers.push_back([&ownDialog](QDialog* d) {
    ownDialog = qobject_cast<QFileDialog*>(d) != nullptr;
    d->reject();
  });
  form->findChild<QAction*>("MenuOpen")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(ownDialog);
  EXPECT_FALSE(HelperWindowOpen());

  ChooseHelperInPreferences();
  form->findChild<QAction*>("MenuOpen")->trigger();
  EXPECT_TRUE(WaitFor([] { return HelperWindowOpen() && !FileHelperWaiting; }));
  EXPECT_TRUE(CurrentSongFile.empty());
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(FileHelperUsable);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
