// A termination signal (a logout) while the song has unsaved edits: the
// program writes the recovery song and ends without waiting on any box; the
// next start offers that song, Yes brings the edits back, and closing then
// asks about them before anything is deleted.
//
// The terminated program is this test program run again in a child process on
// the same home folder (SessionEndEndToEnd.EditedThenTerminated, skipped
// otherwise), with the program's own signal handling installed.
#include <QAction>
#include <QDialog>
#include <QThread>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/message_catalogue.h"
#include "mainwindow/ui/close_signals.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "transport/recorded_takes.h"

extern char** environ;

namespace vx::test {
namespace {

// Set for the child run: the parent's home folder and the test's folder.
constexpr const char* kSessionChildHome = "VXW_SESSION_TEST_HOME";
constexpr const char* kSessionChildDir = "VXW_SESSION_TEST_DIR";

class SessionEndEndToEnd : public ProgramTest {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv(kSessionChildHome)) setenv("VXW_HOME", home, 1);
    ProgramTest::SetUp();
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  static int NoteCount(int track) {
    int n = 0;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      n += (e->EventType & 0xF0) == 0x90;
    return n;
  }
};

// The child: opens the song, moves its notes to track 2 (Track > Insert
// Blank Track at track 1), and waits for the signal.
TEST_F(SessionEndEndToEnd, EditedThenTerminated) {
  const char* folder = std::getenv(kSessionChildDir);
  if (!std::getenv(kSessionChildHome) || !folder) GTEST_SKIP() << "the program that the session-end test terminates";
  const std::string dir = folder;
  CatchCloseSignals();
  ASSERT_TRUE(StartUp());
  InstallCloseSignals(form.get());
  AnswerFile(dir + "song.mid");
  Trigger("MenuOpen");
  ASSERT_EQ(NoteCount(1), int(SmfTestNotes().size()));
  Song.TrackVars->CurrentTrack = 1;
  AnswerBox(QMessageBox::Ok);
  Trigger("MenuInsertBlankTrack");
  ASSERT_EQ(NoteCount(2), int(SmfTestNotes().size()));
  ASSERT_TRUE(Song.SongModified);
  ASSERT_FALSE(std::filesystem::exists(RecoverySongPath())) << "a MIDI edit writes no recovery song by itself";
  ASSERT_TRUE(unexpected.empty()) << unexpected.front();
  WriteFileBytes(dir + "edited", "1");
  ASSERT_TRUE(WaitFor([] { return CloseSignalDone(); }, 120000)) << "the signal did not end the program";
}

TEST_F(SessionEndEndToEnd, ATerminatedSessionLeavesItsEditsForTheNextStart) {
  if (std::getenv(kSessionChildHome)) GTEST_SKIP() << "the child run";
  const std::string dir = MakeTempDir("session_end_e2e");
  const auto smf = SmfTestFile();
  WriteFileBytes(dir + "song.mid", std::string(smf.begin(), smf.end()));

  const std::string home = std::getenv("VXW_HOME");
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self, "--gtest_filter=SessionEndEndToEnd.EditedThenTerminated"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(std::string(kSessionChildHome) + "=" + home);
  env.push_back(std::string(kSessionChildDir) + "=" + dir);
  std::vector<char*> argv, envp;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  bool edited = false, ended = false;
  int status = 0;
  for (int i = 0; i < 2400 && !edited && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    edited = std::filesystem::exists(dir + "edited");
    if (!edited && !ended) QThread::msleep(50);
  }
  if (edited) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 2400 && !ended; ++i) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) QThread::msleep(50);
    }
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(edited) << "the child program ended before its edit (see its output above)";
  ASSERT_TRUE(ended) << "the signal did not end the child program";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended badly: " << status;
  ASSERT_TRUE(std::filesystem::exists(RecoverySongPath())) << "no recovery song was written";

  // The next start offers the recovery song; Yes takes it up with the edit.
  answers.push_back([](QDialog* d) {
    Press(d, BoxText(d).toStdString() == PS(1621) ? QMessageBox::Yes : QMessageBox::No);
  });
  ASSERT_TRUE(StartUp());
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), PS(1621)), boxes.end()) << "no recovery question";
  EXPECT_EQ(NoteCount(1), 0);
  EXPECT_EQ(NoteCount(2), int(SmfTestNotes().size())) << "the edit did not come back";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();

  // The edit is still saved nowhere else: closing at once asks about it, and
  // while the program stays open the recovery song stays too.
  EXPECT_TRUE(Song.SongModified);
  boxes.clear();
  AnswerBox(QMessageBox::Cancel);
  form->close();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(boxes, std::vector<std::string>{PS(753)});
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(std::filesystem::exists(RecoverySongPath())) << "the recovery song was deleted";
}

}  // namespace
}  // namespace vx::test
