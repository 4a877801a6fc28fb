// The desktop clipboard between programs, on a real X server (Xvfb): MIDI
// that another program (xclip) puts there empties the program's own
// clipboards and enables Paste; a copy made inside the program keeps them; a
// copy made in a second running vxw is pasted here. Skipped when Xvfb, xclip
// or xdotool is not installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QClipboard>
#include <QMimeData>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "editing/ui/range_command_dialogs.h"
#include "platform/process.h"
#include "platform/ui/qt_message_pump.h"
#include "song/song_clipboard.h"
#include "platform/paths.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/first_start.h"
#include "tests/support/test_home.h"
#include "tests/support/x_server.h"
#include "vx_test_paths.h"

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

// Runs a program with an argument list and returns what it printed (empty
// when it failed).
std::string RunForOutput(const std::vector<std::string>& args) {
  int fds[2] = {-1, -1};
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, copy[0].c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; started && (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  if (started) waitpid(pid, &status, 0);
  return started && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

// The test file with its four notes an octave higher.
std::string OctaveUpTestFile() {
  auto bytes = test::SmfTestFile();
  for (size_t i = 0; i + 2 < bytes.size(); ++i)
    if ((bytes[i] == 0x90 || bytes[i] == 0x80) && bytes[i + 1] >= 60 && bytes[i + 1] <= 65) bytes[i + 1] += 12;
  return std::string(bytes.begin(), bytes.end());
}

// Two running programs: a copy made in a second vxw (a process of its own,
// driven by keys) replaces this program's own clipboard, and Paste here
// brings in that program's notes through the Standard MIDI File.
TEST_F(ClipboardXcb, CopyInAnotherRunningProgramIsPastedHere) {
  const std::string xdotool = FindProgramOnPath({"xdotool"});
  if (xdotool.empty()) GTEST_SKIP() << "needs xdotool";
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir("twin");
  const auto mine = test::SmfTestFile();
  test::WriteFileBytes(dir + "mine.mid", std::string(mine.begin(), mine.end()));
  test::WriteFileBytes(dir + "other.mid", OctaveUpTestFile());
  AnswerFile(dir + "mine.mid");
  form->findChild<QAction*>("MenuOpen")->trigger();
  Pump();
  // Our own clipboard holds this song's notes.
  AnswerFile(dir + "mine.mid");
  form->findChild<QAction*>("MenuLoadScrap")->trigger();
  Pump();
  ASSERT_GT(ClipboardEventCount, 0);

  // The other program: its own settings folder, the test devices.
  const std::string home = test::MakeTempDir("twin_home");
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("VXW_", 0) != 0 && v.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(v);
  }
  for (const char* v : {"VXW_MIDI=capture", "VXW_AUDIO=null", "QT_QPA_PLATFORM=xcb"}) env.emplace_back(v);
  env.push_back("VXW_HOME=" + home);
  // Its settings: the capture port, and no tip of the day to answer at start-up.
  EnsureFolder(home + "settings/");
  test::InstallFirstStartSettings(home + "settings/", "");
  test::WriteFileBytes(home + "settings/VXW.INI",
                       "[Output Ports]\nCapture Out 1\n\n[Miscellaneous Settings]\nShowTipsAtStartup=0\n");
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {VX_VXW_PROGRAM, dir + "other.mid"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t other = 0;
  ASSERT_EQ(posix_spawn(&other, args[0].c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  struct TStop {
    pid_t pid;
    ~TStop() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } stop{other};

  // Its main window, once shown with the song.
  const auto find = [&](const std::string& name) {
    const std::string found = RunForOutput(
        {xdotool, "search", "--all", "--onlyvisible", "--pid", std::to_string(other), "--name", name});
    return found.substr(0, found.find('\n'));
  };
  std::string window;
  for (int i = 0; i < 600 && window.empty(); ++i) {
    Pump();
    window = find("other\\.mid");
    if (window.empty()) QThread::msleep(50);
  }
  ASSERT_FALSE(window.empty()) << "the second program shows no window";

  // Ctrl+C there opens its Copy dialog (sent again while the program is
  // still busy starting up), and Enter in the dialog copies the song. The
  // keys go to the window itself: this program may take the focus meanwhile.
  const std::string copyTitle = "^" + PS(117) + "$";
  std::string dialog;
  for (int attempt = 0; attempt < 20 && dialog.empty(); ++attempt) {
    RunForOutput({xdotool, "windowfocus", "--sync", window});
    RunForOutput({xdotool, "key", "--window", window, "ctrl+c"});
    for (int i = 0; i < 60 && dialog.empty(); ++i) {
      Pump();
      dialog = find(copyTitle);
      if (dialog.empty()) QThread::msleep(50);
    }
  }
  ASSERT_FALSE(dialog.empty()) << "no Copy dialog in the second program";

  // Here: our own clipboard is emptied and Paste is enabled.
  form->MenuPaste->setEnabled(false);
  const auto replaced = [&] { return ClipboardEventCount == 0 && form->MenuPaste->isEnabled(); };
  for (int attempt = 0; attempt < 10 && !replaced(); ++attempt) {
    if (!find(copyTitle).empty()) {
      // Return goes with the modifiers cleared: the Ctrl of the Ctrl+C that
      // opened the dialog can still count as held, and a dialog takes Return
      // only without modifiers. Every other try types it on the keyboard
      // instead of sending it to the window.
      RunForOutput({xdotool, "windowfocus", "--sync", dialog});
      if (attempt % 2 == 0)
        RunForOutput({xdotool, "key", "--clearmodifiers", "--window", dialog, "Return"});
      else
        RunForOutput({xdotool, "key", "--clearmodifiers", "Return"});
    }
    for (int i = 0; i < 100 && !replaced(); ++i) {
      Pump();
      QThread::msleep(20);
    }
  }
  ASSERT_EQ(ClipboardEventCount, 0) << "the other program's copy did not replace ours; dialog still open: "
                                    << !find(copyTitle).empty() << "; clipboard offers: "
                                    << RunForOutput({FindProgramOnPath({"xclip"}), "-o", "-selection", "clipboard",
                                                     "-t", "TARGETS"});
  ASSERT_TRUE(form->MenuPaste->isEnabled());
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(mime->hasFormat("application/x-vxw-song-clipboard")) << "the private format";
  EXPECT_TRUE(mime->data("audio/midi").startsWith("MThd")) << "the Standard MIDI File";

  // Paste at bar 3 brings the other program's four notes.
  answers.push_back([](QDialog* d) {
    auto* f = qobject_cast<TPASTE*>(d);
    if (!f) return d->reject();
    for (auto [tag, value] : {std::pair{205, 3}, {207, 1}, {209, 0}})
      qobject_cast<QLineEdit*>(FindComponentByTag(f, tag))->setText(QString::number(value));
    f->MemoID200->setText("1");
    f->Mergewithexistingdata->setChecked(true);
    f->accept();
  });
  form->MenuPaste->trigger();
  for (int i = 0; i < 10; ++i) Pump();
  std::vector<int> pasted;
  for (int t = 1; t <= kTrackSlotCount; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if (e->TimeStamp >= 2 * 1920 && (e->EventType & 0xF0) == 0x90) pasted.push_back(e->ByteB);
  std::sort(pasted.begin(), pasted.end());
  EXPECT_EQ(pasted, (std::vector<int>{72, 74, 76, 77}));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  QGuiApplication::clipboard()->clear();
  Pump();
}

}  // namespace
}  // namespace vx

int main(int argc, char** argv) {
  vx::test::TXServer server = vx::test::StartPrivateXServer();
  vx::g_xvfb = server.Pid;
  if (server.Pid) {
    setenv("DISPLAY", server.Display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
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
  vx::test::StopPrivateXServer(server);
  return result;
}
