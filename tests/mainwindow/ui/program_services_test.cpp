/*
 * Runs the program's services without a main window: one test follows the crash marker through two
 * starts in one process, the other loads fonts from a substitute resource folder. The fixture
 * installs the services before each test and calls ExitHandler after it, so a test may stop at any
 * stage of a run.
 */
#include <filesystem>

#include "mainwindow/ui/program_services.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>

#include "core/file_system.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "platform/devices/midi.h"
#include "settings/crash_marker.h"
#include "settings/program_start.h"
#include "settings/settings_hooks.h"
#include "song/shared_globals.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

using test::AnswerNextModal;
using test::BoxText;
using test::Click;

class ProgramServices : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Set before the rescan, so that the device list is rebuilt with the variable already in
    // place.
    setenv("VXW_MIDI", "capture", 1);
    MidiRescanDevices();
    InstallProgramServices();
  }
  void TearDown() override {
    // Also runs after a test that has called ExitHandler or ShutdownProgram itself, or never
    // called InitProgram, so it must bear repeated and unpaired calls.
    ExitHandler();
    UiTest::TearDown();
  }
};

// The whole start: services, InitProgram and the crash question in a real box.
TEST_F(ProgramServices, UncleanExitAsksInTheProgramsBoxAndYesRestoresDefaults) {
  ASSERT_TRUE(InitProgram());
  EXPECT_EQ(SettingsBoxCaption, "Tessarelium Pro");
  EXPECT_FALSE(CheckCrashMarker());
  // Without ShutdownProgram the marker stays behind, and the second CheckCrashMarker finds it.
  ExitHandler();  // no clean close

  for (const std::string& f : SafeStartSettingsFiles()) test::WriteFileBytes(SettingsFolder + f, "x");
  // The default synths' settings go too; other presets stay.
  const std::string synths = ProgramFolder + "DX Settings/Default Settings/";
  std::filesystem::create_directories(synths);
  for (const char* f : {"DefaultDXiSynth_1.tgs", "DefaultDXiSynth_16.tgs", "MyPiano.tgs"}) test::WriteFileBytes(synths + f, "x");
  ASSERT_TRUE(InitProgram());
  bool asked = false;
  // Queued before CheckCrashMarker, which does not return until its modal box is answered.
  AnswerNextModal([&](QDialog* d) {
    asked = true;
    EXPECT_EQ(BoxText(d), QString::fromStdString(PS(2741)));
    EXPECT_EQ(d->windowTitle(), "Tessarelium Pro");
    Click(qobject_cast<QMessageBox*>(d)->button(QMessageBox::Yes));
  });
  EXPECT_TRUE(CheckCrashMarker());
  // Without this flag the checks inside the callback would be skipped unnoticed if no box opened.
  EXPECT_TRUE(asked);
  for (const std::string& f : SafeStartSettingsFiles()) EXPECT_FALSE(FileExistsFF(SettingsFolder + f)) << f;
  EXPECT_FALSE(FileExistsFF(synths + "DefaultDXiSynth_1.tgs"));
  EXPECT_FALSE(FileExistsFF(synths + "DefaultDXiSynth_16.tgs"));
  EXPECT_TRUE(FileExistsFF(synths + "MyPiano.tgs"));
  ShutdownProgram();
  EXPECT_FALSE(CrashMarkerExists());
}

TEST_F(ProgramServices, ShippedFontsAreLoadedForThisProcessOnly) {
  const std::string source = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
  if (!FileExistsFF(source)) GTEST_SKIP() << "no font file to stand in for a shipped one";
  const std::string res = test::MakeTempDir("resources");
  test::WriteFileBytes(res + "KVTEXT.TTF", test::ReadFileBytes(source));
  test::WriteFileBytes(res + "KVMUS.TTF", "not a font");
  setenv("VXW_RESOURCES", res.c_str(), 1);
  const int added = LoadProgramFonts();
  unsetenv("VXW_RESOURCES");
  // The real font is added for this process; the damaged file is skipped.
  EXPECT_EQ(added, 1);
  int count = 0;
  ProgramFontFiles(count);
  // Counts the listed font files, not the loaded ones: five here, though only one was added.
  EXPECT_EQ(count, 5);
}

}  // namespace
}  // namespace vx
