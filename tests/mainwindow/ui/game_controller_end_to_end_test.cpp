// The game controller in the running program: SDL's virtual joystick stands
// in for a controller; with "Debug.txt" in the program folder each change
// gives its log line (the main ones also in the flash-message log), without
// it nothing is logged.
#include <QAction>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <filesystem>

#ifdef VX_HAVE_SDL2
#include <SDL.h>
#endif

#include "core/flash_messages.h"
#include "mainwindow/joystick_log.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form.h"
#include "platform/paths.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

#ifdef VX_HAVE_SDL2
// Runs the program with a virtual SDL joystick attached and checks what its input changes leave in
// the logs. SetUp attaches and opens the stick and, for the true parameter, creates the debug
// file, all before the test body calls StartUp(). The body then sets a button, an axis and a hat,
// pumping events through Settle() after the changes so that the program can notice them. Logged()
// and Flashed() search the two global logs for the results, and TearDown removes both the device
// and the file.
class GameControllerEndToEnd : public test::ProgramTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    ProgramTest::SetUp();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // Six axes, eight buttons and one hat, so axis 2, button 0 and hat 0 used below exist. A
    // negative result means failure.
    device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 8, 1);
    ASSERT_GE(device, 0) << SDL_GetError();
    stick = SDL_JoystickOpen(device);
    ASSERT_NE(stick, nullptr);
    debugFile = ProgramFolderPath() + "Debug.txt";
    if (GetParam()) test::WriteFileBytes(debugFile, "");
    LogFileStringList.clear();
  }
  // Also runs after a failed assertion in SetUp, hence the checks on stick and device. The stick
  // is closed before its device is detached, and the error_code overload keeps remove() from
  // throwing.
  void TearDown() override {
    ProgramTest::TearDown();
    if (stick) SDL_JoystickClose(stick);
    if (device >= 0) SDL_JoystickDetachVirtual(device);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    std::error_code ec;
    std::filesystem::remove(debugFile, ec);
  }
  void Settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150) {
      Pump();
      QThread::msleep(5);
    }
  }
  // The rfind with position 0 is a prefix test: the line must start with "TIME=", while the text
  // may stand anywhere in it.
  static bool Logged(const std::string& text) {
    return std::any_of(LogFileStringList.begin(), LogFileStringList.end(), [&](const std::string& l) {
      return l.rfind("TIME=", 0) == 0 && l.find(text) != std::string::npos;
    });
  }
  static bool Flashed(const std::string& text) {
    return std::any_of(FlashMessageLog.begin(), FlashMessageLog.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  int device = -1;
  SDL_Joystick* stick = nullptr;
  std::string debugFile;
};

TEST_P(GameControllerEndToEnd, ChangesAreLoggedOnlyInDebugMode) {
  const bool debug = GetParam();
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(DebugMode, debug);
  Settle();
  const size_t flashesBefore = FlashMessageLog.size();
  // Drops what start-up logged, so the checks below see only the changes made here. The flash log
  // is kept and compared by size instead.
  LogFileStringList.clear();

  SDL_JoystickSetVirtualButton(stick, 0, 1);  // fret button 1 down
  Settle();
  SDL_JoystickSetVirtualAxis(stick, 2, 16384);  // Z moves
  Settle();
  SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_DOWN);  // the pick strums down
  Settle();
  SDL_JoystickSetVirtualButton(stick, 0, 0);
  SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_CENTERED);
  Settle();

  EXPECT_EQ(form->Debug1->isVisible(), debug) << "the Debug menu is there in debug mode only";
  if (!debug) {
    // The streamed front() is evaluated only when the expectation fails, so it never reads an
    // empty list.
    EXPECT_TRUE(LogFileStringList.empty()) << LogFileStringList.front();
    EXPECT_EQ(FlashMessageLog.size(), flashesBefore) << "no flash message outside debug mode";
    return;
  }
  EXPECT_TRUE(Logged(" MMJOY1BUTTONDOWN=LHBUTTON1"));
  EXPECT_TRUE(Logged(" MMJOY1BUTTONDOWN(FULL DETAILS): BUTTONS=1 XPos=32768 YPos=32768"));
  EXPECT_TRUE(Logged(" MMJOY1MOVE: BUTTONS=1 XPos=32768 YPos=32768"));
  // SDL's signed axis value appears shifted by 32768: 16384 becomes 49152, and an untouched axis
  // at 0 becomes 32768.
  EXPECT_TRUE(Logged(" MMJOY1ZMOVE: ZposChange, Value=49152"));
  EXPECT_TRUE(Logged(" MMJOY1ZMOVE: **LHButton1Down**"));
  EXPECT_TRUE(Logged(" MMJOY1ZMOVE: POVChange, **RHPICK_DOWN** Value=18000"));
  EXPECT_TRUE(Logged(" MMJOY1ZMOVE: POVChange, **RHPICK_RELEASED** Value=65535"));
  EXPECT_TRUE(Logged(" MMJOY1ZMOVE: **LHButton1Up**"));
  EXPECT_TRUE(Logged(" MMJOY1ZMOVE(FULL DETAILS) X=32768 Y=32768 Z=49152"));
  EXPECT_TRUE(Flashed(" MMJOY1MOVE: BUTTONS=1 XPos=32768 YPos=32768")) << "also in the flash-message log";
  EXPECT_TRUE(Flashed(" MMJOY1ZMOVE(FULL DETAILS)"));
  EXPECT_FALSE(Flashed(" MMJOY1BUTTONDOWN=LHBUTTON1")) << "button lines go to the debug log only";
  // A poll without change logs nothing more.
  const size_t lines = LogFileStringList.size();
  Settle();
  EXPECT_EQ(LogFileStringList.size(), lines);

  // Debug > Save writes the lines to JoyStickEvents.txt; Clear empties the list.
  QAction* save = form->findChild<QAction*>("SavetheStringListtoJoyStickEventsTxt1");
  QAction* clear = form->findChild<QAction*>("ClearTheStringList1");
  ASSERT_TRUE(save && clear);
  save->trigger();
  Pump();
  const std::string saved = test::ReadFileBytes(ProgramFolderPath() + "JoyStickEvents.txt");
  // Saving must leave the list intact, since its lines are compared with the file here, each
  // ending in CR LF.
  for (const std::string& l : LogFileStringList) EXPECT_NE(saved.find(l + "\r\n"), std::string::npos) << l;
  EXPECT_TRUE(Flashed("file saved to disk"));
  clear->trigger();
  Pump();
  EXPECT_TRUE(LogFileStringList.empty());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Runs the test once with the debug file and once without, naming each run after its parameter.
INSTANTIATE_TEST_SUITE_P(DebugFile, GameControllerEndToEnd, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithDebugTxt" : "WithoutDebugTxt"; });
#endif

}  // namespace
}  // namespace vx
