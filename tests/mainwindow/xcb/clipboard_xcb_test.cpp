// The desktop clipboard between programs, on a real X server (Xvfb): MIDI
// that another program (xclip) puts there empties the program's own
// clipboards and enables Paste; a copy made inside the program keeps them.
// Skipped when Xvfb or xclip is not installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"
#include "platform/ui/qt_message_pump.h"
#include "song/song_clipboard.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

extern char** environ;

namespace vx {
namespace {

pid_t g_xvfb = 0;

class ClipboardXcb : public test::ProgramTest {
 protected:
  void SetUp() override {
    if (g_xvfb == 0 || FindProgramOnPath({"xclip"}).empty()) GTEST_SKIP() << "needs Xvfb and xclip";
    ProgramTest::SetUp();
  }
};

TEST_F(ClipboardXcb, MidiFromAnotherProgramEmptiesOurClipboardsAndOwnCopiesKeepThem) {
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir("xcb");
  const auto bytes = test::SmfTestFile();
  test::WriteFileBytes(dir + "c.mid", std::string(bytes.begin(), bytes.end()));
  AnswerFile(dir + "c.mid");
  form->findChild<QAction*>("MenuLoadScrap")->trigger();
  Pump();
  ASSERT_GT(ClipboardEventCount, 0);

  // A copy inside the program: the clipboard is ours, nothing is emptied.
  auto* own = new QMimeData;
  own->setData("audio/midi", QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(own);
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_GT(ClipboardEventCount, 0);

  form->MenuPaste->setEnabled(false);
  const std::string xclip = FindProgramOnPath({"xclip"});
  std::vector<std::string> args = {xclip, "-selection", "clipboard", "-t", "audio/midi", "-i", dir + "c.mid"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, xclip.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  waitpid(pid, &status, 0);  // xclip leaves a child serving the selection
  for (int i = 0; i < 300 && ClipboardEventCount > 0; ++i) {
    Pump();
    QThread::msleep(10);
  }
  EXPECT_EQ(ClipboardEventCount, 0);
  EXPECT_TRUE(form->MenuPaste->isEnabled());
  // Taking the selection back ends xclip's server.
  QGuiApplication::clipboard()->clear();
  Pump();
}

}  // namespace
}  // namespace vx

int main(int argc, char** argv) {
  // A private X server; -displayfd tells the display number it took.
  const std::string xvfb = vx::FindProgramOnPath({"Xvfb"});
  // Another test's server starting at the same moment can make one start
  // fail: a start that reports no display number is tried again.
  for (int attempt = 0; attempt < 5 && !xvfb.empty() && vx::g_xvfb == 0; ++attempt) {
    int fds[2] = {-1, -1};
    if (pipe(fds) != 0) break;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {xvfb, "-displayfd", fd, "-nolisten", "tcp", "-screen", "0", "1024x768x24"};
    std::vector<char*> av;
    for (std::string& a : args) av.push_back(a.data());
    av.push_back(nullptr);
    if (posix_spawn(&vx::g_xvfb, xvfb.c_str(), &actions, nullptr, av.data(), environ) != 0) vx::g_xvfb = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // The server writes the number and then a newline: the pipe stays open
    // until the whole line is read, or its second write fails and it exits.
    char buf[16] = {};
    ssize_t n = 0;
    while (vx::g_xvfb && n < ssize_t(sizeof(buf) - 1) && (n == 0 || buf[n - 1] != '\n')) {
      const ssize_t got = read(fds[0], buf + n, 1);
      if (got <= 0) break;
      n += got;
    }
    close(fds[0]);
    if (n > 0 && buf[0] >= '0' && buf[0] <= '9') {
      setenv("DISPLAY", (":" + std::to_string(std::atoi(buf))).c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else if (vx::g_xvfb) {
      kill(vx::g_xvfb, SIGTERM);
      waitpid(vx::g_xvfb, nullptr, 0);
      vx::g_xvfb = 0;
    }
  }
  if (vx::g_xvfb == 0) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  vx::test::TestHome();
  int result = 0;
  {
    QApplication app(argc, argv);
    vx::InstallQtMessagePump();
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  if (vx::g_xvfb) {
    kill(vx::g_xvfb, SIGTERM);
    waitpid(vx::g_xvfb, nullptr, 0);
  }
  return result;
}
