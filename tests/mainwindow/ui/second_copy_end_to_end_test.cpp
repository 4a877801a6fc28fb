// Two copies on one settings folder. The first has an edited song; the
// second, started with a file to open, asks it to close, and the first shows
// its save question. However long that question stays open, the second never
// takes the first for gone: it waits, and when the first stays open (Cancel)
// it says why its song was not opened and ends without offering the safe
// start, leaving every settings file as it was.
//
// The first copy is this test program run again in a child process
// (SecondCopyEndToEnd.FirstCopyAsking, skipped otherwise); the second is the
// built program.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/folders.h"
#include "mainwindow/single_instance.h"
#include "mainwindow/ui/copy_wait_window.h"
#include "platform/ipc.h"
#include "core/message_catalogue.h"
#include "settings/crash_marker.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/first_start.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

extern char** environ;

namespace vx::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFirstCopyHome = "VXW_SECOND_COPY_TEST_HOME";
constexpr const char* kFirstCopyDir = "VXW_SECOND_COPY_TEST_DIR";

bool CopyTestFileExists(const std::string& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Cancel of a Yes/No/Cancel box (the program's own box or Qt's).
void PressCancelOfBox(QDialog* d) {
  if (auto* box = qobject_cast<QMessageBox*>(d))
    if (QAbstractButton* b = box->button(QMessageBox::Cancel)) return b->click();
  if (qobject_cast<TMsgBoxDlg*>(d))
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (TMsgBoxDlg::ModalResultOf(b) == IDCANCEL && b->isVisible()) return b->click();
  d->reject();
}

class SecondCopyEndToEnd : public ProgramTest {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv(kFirstCopyHome)) setenv("VXW_HOME", home, 1);
    ProgramTest::SetUp();
  }
};

// The first copy: an edited song; its save question stays open until the
// test's folder holds "cancel"; then it waits for "quit".
TEST_F(SecondCopyEndToEnd, FirstCopyAsking) {
  const char* folder = std::getenv(kFirstCopyDir);
  if (!std::getenv(kFirstCopyHome) || !folder) GTEST_SKIP() << "the first copy of the second-copy test";
  const std::string dir = folder;
  ASSERT_TRUE(StartUp());
  AnswerFile(dir + "a.mid");
  form->findChild<QAction*>("MenuOpen")->trigger();
  ASSERT_TRUE(WaitFor([] { return Song.TrackEventHeads[1] != nullptr; }));
  Song.SongModified = true;
  answers.push_back([dir](QDialog* d) {
    WriteFileBytes(dir + "asking", BoxText(d).toStdString());
    auto* poll = new QTimer(d);
    QObject::connect(poll, &QTimer::timeout, d, [d, dir] {
      if (CopyTestFileExists(dir + "cancel")) PressCancelOfBox(d);
    });
    poll->start(50);
  });
  WriteFileBytes(dir + "ready", "1");
  ASSERT_TRUE(WaitFor([dir] { return CopyTestFileExists(dir + "quit"); }, 300000));
  EXPECT_TRUE(form->isVisible()) << "the first copy stayed open";
  Song.SongModified = false;
}

// The whole file of each name in the settings folder.
std::map<std::string, std::string> SecondCopySettingsFiles() {
  std::map<std::string, std::string> files;
  EnsureFoldersInitialised();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(SettingsFolder, ec))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFileBytes(e.path().string());
  return files;
}

TEST_F(SecondCopyEndToEnd, ASecondCopyWaitsForTheFirstAndNeverOffersTheSafeStart) {
  if (std::getenv(kFirstCopyHome)) GTEST_SKIP() << "the child run";
  const std::string dir = MakeTempDir("second_copy_e2e");
  const auto smf = SmfTestFile();
  WriteFileBytes(dir + "a.mid", std::string(smf.begin(), smf.end()));
  WriteFileBytes(dir + "b.mid", std::string(smf.begin(), smf.end()));
  const std::string home = std::getenv("VXW_HOME");

  // The first copy.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self, "--gtest_filter=SecondCopyEndToEnd.FirstCopyAsking"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(std::string(kFirstCopyHome) + "=" + home);
  env.push_back(std::string(kFirstCopyDir) + "=" + dir);
  std::vector<char*> argv, envp;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t first = 0;
  ASSERT_EQ(posix_spawn(&first, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  auto waitFirst = [&](const std::function<bool()>& done) {
    int status = 0;
    for (int i = 0; i < 2400; ++i) {
      if (done()) return true;
      if (waitpid(first, &status, WNOHANG) == first) {
        first = 0;
        return false;
      }
      QThread::msleep(50);
    }
    return done();
  };
  ASSERT_TRUE(waitFirst([&] { return CopyTestFileExists(dir + "ready"); })) << "the first copy did not start (its output above)";
  ASSERT_TRUE(CrashMarkerExists()) << "the first copy's running marker";
  // Every settings file a safe start would erase, with the first copy's own bytes.
  for (const std::string& name : SafeStartSettingsFiles())
    if (!CopyTestFileExists(SettingsFolder + name)) WriteFileBytes(SettingsFolder + name, "the first copy's " + name);
  const auto before = SecondCopySettingsFiles();

  // The second copy, with a file to open.
  const std::string errPath = dir + "second.err";
  const pid_t second = fork();
  ASSERT_GE(second, 0);
  if (second == 0) {
    setenv("VXW_HOME", home.c_str(), 1);
    test::InstallFirstStartSettings(home + "settings/", "");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("VXW_MIDI", "capture", 1);
    setenv("VXW_MIDI_CAPTURE", (dir + "capture.txt").c_str(), 1);
    setenv("VXW_AUDIO", "null", 1);
    const int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::dup2(fd, 2);
    const std::string program = VX_BUILD_DIR "/vxw";
    const std::string song = dir + "b.mid";
    execl(program.c_str(), "vxw", song.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int secondStatus = 0;
  bool secondEnded = false;
  auto secondGone = [&] {
    if (!secondEnded) secondEnded = waitpid(second, &secondStatus, WNOHANG) == second;
    return secondEnded;
  };
  // The first copy asks about its edited song; the second waits for it.
  EXPECT_TRUE(waitFirst([&] { return CopyTestFileExists(dir + "asking") || secondGone(); }));
  EXPECT_FALSE(secondGone()) << "the second copy ended before the first one's question was answered";
  EXPECT_TRUE(waitFirst([&] {
    return ReadFileBytes(errPath).find("waiting for the running copy") != std::string::npos || secondGone();
  }));
  EXPECT_FALSE(secondGone()) << ReadFileBytes(errPath);
  // Cancel: the first copy stays open; the second one says that its song was
  // not opened and why, and a request to end it closes that box and ends it.
  WriteFileBytes(dir + "cancel", "1");
  EXPECT_TRUE(waitFirst([&] {
    return ReadFileBytes(errPath).find(dir + "b.mid was not opened: the running copy") != std::string::npos ||
           secondGone();
  })) << ReadFileBytes(errPath);
  if (!secondGone()) ::kill(second, SIGTERM);
  waitFirst(secondGone);
  if (!secondGone()) {
    ::kill(second, SIGKILL);
    waitpid(second, &secondStatus, 0);
    ADD_FAILURE() << "the second copy did not end; its output: " << ReadFileBytes(errPath);
  } else {
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << secondStatus;
  }
  const std::string err = ReadFileBytes(errPath);
  EXPECT_EQ(err.find(PS(2741)), std::string::npos) << "the safe start was offered: " << err;
  EXPECT_EQ(SecondCopySettingsFiles(), before) << "the settings files changed";
  EXPECT_TRUE(CrashMarkerExists()) << "the first copy's marker";

  WriteFileBytes(dir + "quit", "1");
  int status = 0;
  if (first > 0) {
    bool ended = false;
    for (int i = 0; i < 2400 && !ended; ++i) {
      ended = waitpid(first, &status, WNOHANG) == first;
      if (!ended) QThread::msleep(50);
    }
    if (!ended) {
      ::kill(first, SIGKILL);
      waitpid(first, &status, 0);
    }
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first copy: " << status;
  }
}

// The wait as main() runs it, in this process: a running copy (a published
// window of this process answering as one that is closing) is asked to close;
// meanwhile the copy-wait window shows what this copy waits for and what it
// will open. How the wait ends decides what follows.
class CopyWait : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    copy = RegisterMessageTarget([this](uint32_t m, WPARAM, LPARAM) -> LRESULT {
      if (m == WM_MD_KVIs32BitAppMainWindow) return answer;
      if (m == WM_CLOSE) ++closeRequests;
      return 0;
    });
    ASSERT_TRUE(PublishTopLevelWindow(copy, "Tessarelium Pro Audio - song.seq"));
  }
  void TearDown() override {
    WithdrawTopLevelWindow(copy);
    UnregisterMessageTarget(copy);
    ProgramTest::TearDown();
  }
  HWND copy = NullWindow;
  LRESULT answer = kMainWindowClosingAnswer;
  int closeRequests = 0;
};

TEST_F(CopyWait, TheWaitShowsOnScreenAndSaysWhyWhenTheSongIsNotOpened) {
  const std::string song = "/music/b.mid";
  enum class TEnd { CopyCloses, CopyStaysOpen, Cancel };
  for (TEnd end : {TEnd::CopyCloses, TEnd::CopyStaysOpen, TEnd::Cancel}) {
    SCOPED_TRACE(int(end));
    answer = kMainWindowClosingAnswer;
    closeRequests = 0;
    if (!IsPublishedTopLevelWindow(copy)) ASSERT_TRUE(PublishTopLevelWindow(copy, "Tessarelium Pro Audio - song.seq"));
    boxes.clear();
    std::string shownText;
    bool wasModal = true;
    // The copy goes away from outside its own handler (withdrawing there would
    // wait for that very handler).
    const HWND copyHandle = copy;
    const HWND closer = RegisterMessageTarget([copyHandle](uint32_t m, WPARAM, LPARAM) -> LRESULT {
      if (m == WM_USER + 1) WithdrawTopLevelWindow(copyHandle);
      return 0;
    });
    // Looks at the screen while the wait runs, then ends the wait the case's way.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      QDialog* w = ShownCopyWaitWindow();
      if (!w || !shownText.empty()) return;
      shownText = w->findChild<QLabel*>("WaitText")->text().toStdString();
      wasModal = w->isModal();
      if (end == TEnd::CopyCloses) PostMessage(closer, WM_USER + 1, 0, 0);
      if (end == TEnd::CopyStaysOpen) answer = kMainWindowProbeAnswer;  // its user cancelled its close
      if (end == TEnd::Cancel) w->findChild<QPushButton*>("CancelButton")->click();
    });
    look.start(10);
    if (end == TEnd::CopyStaysOpen) answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
    const bool ends = FindOtherInstance(true, song);
    look.stop();
    UnregisterMessageTarget(closer);

    EXPECT_EQ(closeRequests, 1) << "the running copy was asked to close";
    EXPECT_NE(shownText.find("process " + std::to_string(getpid())), std::string::npos) << shownText;
    EXPECT_NE(shownText.find(song), std::string::npos) << shownText;
    EXPECT_FALSE(wasModal) << "the running copy's questions stay answerable";
    EXPECT_EQ(ShownCopyWaitWindow(), nullptr) << "the wait window closes when the wait ends";
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    switch (end) {
      case TEnd::CopyCloses:
        EXPECT_FALSE(ends) << "this copy goes on and opens its song";
        EXPECT_TRUE(boxes.empty());
        break;
      case TEnd::CopyStaysOpen:
        EXPECT_TRUE(ends);
        EXPECT_EQ(boxes, std::vector<std::string>{CopyStayedOpenText(getpid(), song)});
        break;
      case TEnd::Cancel:
        EXPECT_TRUE(ends) << "Cancel ends this copy";
        EXPECT_TRUE(boxes.empty()) << "the musician chose it: nothing more to say";
        EXPECT_TRUE(IsPublishedTopLevelWindow(copy)) << "the running copy is left as it is";
        break;
    }
  }
}

}  // namespace
}  // namespace vx::test
