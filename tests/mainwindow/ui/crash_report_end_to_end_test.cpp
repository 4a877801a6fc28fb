// The crash report in the running program: an exception escaping an event
// handler and one of a program thread open the report dialog; Save appends
// one stamped report; only Email hands a mailto: address to the desktop's
// opener; OK, Details and Save start no process and open no socket.
#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "core/message_catalogue.h"
#include "mainwindow/crash_report.h"
#include "mainwindow/ui/exception_dialog.h"
#include "platform/mmtimer.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "transport/recorded_takes.h"
#include "vx_test_paths.h"

extern char** environ;

namespace vx {
namespace {

// An object whose event handler throws, as a faulty window would.
class TThrowingObject : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("Bar 12 has no beat");
    return QObject::event(e);
  }
};

int SocketCount() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(e.path(), ec);
    if (!ec && target.string().rfind("socket:", 0) == 0) ++n;
  }
  return n;
}

std::string ReadAll(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return "";
  return test::ReadFileBytes(path);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Set for the child run: the parent's home folder and the test's folder.
constexpr const char* kFaultChildHome = "VXW_FAULT_TEST_HOME";
constexpr const char* kFaultChildDir = "VXW_FAULT_TEST_DIR";

// A block freed twice, as a stray pointer would: the allocator finds out
// inside free, with its lock held, and aborts there.
[[gnu::noinline]] void FaultInsideMalloc() {
  void* (*volatile allocate)(size_t) = &std::malloc;
  void (*volatile release)(void*) = &std::free;
  void* block = allocate(4000);  // past the per-thread cache: the arena's lists
  void* fence = allocate(64);
  release(block);
  release(block);
  release(fence);
}

class CrashReportEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    if (const char* home = std::getenv(kFaultChildHome)) setenv("VXW_HOME", home, 1);
    ProgramTest::SetUp();
    dir = test::MakeTempDir("crash");
    xdgLog = dir + "xdg.log";
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (std::string(VX_STUB_BIN_DIR) + ":" + oldPath).c_str(), 1);
    setenv("XDG_OPEN_LOG", xdgLog.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove(CrashLogPath(), ec);
  }
  void TearDown() override {
    ProgramTest::TearDown();
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("XDG_OPEN_LOG");
  }

  // Waits (pumping) until the dialog has built its details.
  static bool WaitForDetails(TExceptionDialog* d) {
    for (int i = 0; i < 500 && !d->SaveBtn->isEnabled(); ++i) {
      Pump();
      QThread::msleep(2);
    }
    return d->SaveBtn->isEnabled();
  }

  std::string dir, xdgLog, oldPath;
};

TEST_F(CrashReportEndToEnd, EventHandlerExceptionOpensTheReport) {
  ASSERT_TRUE(StartUp());
  const int socketsBefore = SocketCount();
  std::string text, details;
  bool detailsToggled = false;
  size_t savedStamps = 0;  // reports in the log after Save
  answers.push_back([&](QDialog* d) {
    auto* dlg = qobject_cast<TExceptionDialog*>(d);
    ASSERT_NE(dlg, nullptr) << "the crash report opens";
    ASSERT_TRUE(WaitForDetails(dlg));
    text = dlg->TextMemo->toPlainText().toStdString();
    // Details twice returns to the same heights.
    const int closed = dlg->height();
    dlg->DetailsBtn->click();
    const int open = dlg->height();
    dlg->DetailsBtn->click();
    dlg->DetailsBtn->click();
    detailsToggled = dlg->DetailsVisible() && dlg->height() == open && open > closed;
    details = dlg->DetailsMemo->toPlainText().toStdString();
    test::SaveScreenshot(dlg, "crash_report_with_details");
    dlg->SaveBtn->click();
    savedStamps = Count(ReadAll(CrashLogPath()), "Exception log with detailed tech info");
    dlg->OkBtn->click();
  });
  TThrowingObject faulty;
  QCoreApplication::postEvent(&faulty, new QEvent(QEvent::User));
  for (int i = 0; i < 20 && !answers.empty(); ++i) Pump();
  ASSERT_TRUE(answers.empty()) << "the dialog was not shown";

  EXPECT_NE(text.find("An exception error has occurred."), std::string::npos) << text;
  EXPECT_NE(text.find("Bar 12 has no beat."), std::string::npos) << text;
  EXPECT_TRUE(detailsToggled);
  EXPECT_NE(details.find("Exception class: std::runtime_error"), std::string::npos) << details;
  EXPECT_NE(details.find("Exception address: "), std::string::npos) << "main-thread exceptions name no thread";
  EXPECT_NE(details.find("Exception stack"), std::string::npos) << "the stack recorded at the throw";
  EXPECT_NE(details.find("TThrowingObject"), std::string::npos) << "the thrower is on the recorded stack";
  EXPECT_NE(details.find("Processor: "), std::string::npos);
  EXPECT_NE(details.find("List of loaded modules:"), std::string::npos);
  EXPECT_NE(details.find("(no module version info)"), std::string::npos);
  EXPECT_EQ(savedStamps, 1u) << "one report per Save";
  const std::string log = ReadAll(CrashLogPath());
  EXPECT_EQ(log.rfind("20", 0), 0u) << "the report begins with its time stamp";
  EXPECT_NE(log.find("Bar 12 has no beat."), std::string::npos);

  EXPECT_EQ(ReadAll(xdgLog), "") << "OK, Details and Save start no process";
  EXPECT_EQ(SocketCount(), socketsBefore) << "and open no socket";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

void ThrowOnTimer(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { throw std::logic_error("tempo map out of order"); }

TEST_F(CrashReportEndToEnd, ProgramThreadExceptionIsShownOnTheMainThreadAndMailedOnlyByEmail) {
  ASSERT_TRUE(StartUp());
  std::string text, details;
  answers.push_back([&](QDialog* d) {
    auto* dlg = qobject_cast<TExceptionDialog*>(d);
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(WaitForDetails(dlg));
    text = dlg->TextMemo->toPlainText().toStdString();
    details = dlg->DetailsMemo->toPlainText().toStdString();
    dlg->SendBtn->click();
    dlg->OkBtn->click();
  });
  ASSERT_NE(timeSetEvent(1, 1, &ThrowOnTimer, 0, TIME_ONESHOT), 0u);
  for (int i = 0; i < 500 && !answers.empty(); ++i) {
    Pump();
    QThread::msleep(2);
  }
  ASSERT_TRUE(answers.empty()) << "the dialog was not shown";
  EXPECT_NE(text.find("tempo map out of order."), std::string::npos) << text;
  EXPECT_NE(details.find("Thread: \"Multimedia timer\""), std::string::npos) << details;
  const auto line = [&](const char* key) {
    const size_t p = details.find(key);
    return p == std::string::npos ? std::string() : details.substr(p + std::strlen(key), details.find('\r', p) - p - std::strlen(key));
  };
  EXPECT_NE(line("Main thread ID = "), line("Exception thread ID = ")) << "the thread's own id";
  EXPECT_NE(details.find("ThrowOnTimer"), std::string::npos) << "the stack of the thread's throw";
  EXPECT_NE(details.find("Call stack for main thread"), std::string::npos) << "the main thread's stack too";

  // Email: the desktop's opener gets one argument, the mailto: address.
  for (int i = 0; i < 400 && Count(ReadAll(xdgLog), "\n") < 2; ++i) {
    Pump();
    QThread::msleep(10);
  }
  const std::string opened = ReadAll(xdgLog);
  ASSERT_EQ(opened.rfind("1\nmailto:", 0), 0u) << opened;
  EXPECT_NE(opened.find("subject="), std::string::npos);
  EXPECT_NE(opened.find("Stack%20Trace%20Report"), std::string::npos) << opened;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(CrashReportEndToEnd, ExceptionWhileTheHandlerRunsIsIgnored) {
  ASSERT_TRUE(StartUp());
  TThrowingObject faulty;
  int reports = 0;
  answers.push_back([&](QDialog* d) {
    ASSERT_NE(qobject_cast<TExceptionDialog*>(d), nullptr);
    ++reports;
    // Another fault while the report shows opens nothing more.
    QCoreApplication::postEvent(&faulty, new QEvent(QEvent::User));
    for (int i = 0; i < 10; ++i) Pump();
    qobject_cast<TExceptionDialog*>(d)->OkBtn->click();
  });
  QCoreApplication::postEvent(&faulty, new QEvent(QEvent::User));
  EXPECT_TRUE(WaitFor([this] { return answers.empty(); }, 10000)) << "no report";
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();

  // Once the handler has finished, the next fault is reported again.
  answers.push_back([&](QDialog* d) {
    ++reports;
    Press(d, QMessageBox::Ok);
  });
  QCoreApplication::postEvent(&faulty, new QEvent(QEvent::User));
  EXPECT_TRUE(WaitFor([this] { return answers.empty(); }, 10000)) << "no second report";
  EXPECT_EQ(reports, 2);
}

// A fault while start-up finishes its one-time work opens the report, and the
// window is left usable (enabled) though start-up does not finish.
TEST_F(CrashReportEndToEnd, FaultWhileStartUpFinishesLeavesTheWindowUsable) {
  ASSERT_NE(MainFormServices.LoadPatchNames, nullptr);
  MainFormServices.LoadPatchNames = [] { throw std::runtime_error("PATCHES.BIN cannot be read"); };
  std::string text;
  answers.push_back([&](QDialog* d) {
    auto* dlg = qobject_cast<TExceptionDialog*>(d);
    ASSERT_NE(dlg, nullptr) << "the crash report opens";
    ASSERT_TRUE(WaitForDetails(dlg));
    text = dlg->TextMemo->toPlainText().toStdString();
    dlg->OkBtn->click();
  });
  test::InstallFirstStartSettings(SettingsFolderPath(), MidiOutDeviceName(0));
  form = std::make_unique<TMainForm>();
  ASSERT_TRUE(form->FormCreate());
  form->show();
  ASSERT_TRUE(WaitFor([this] { return answers.empty(); }, 20000)) << "the report was not shown";
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_NE(text.find("PATCHES.BIN cannot be read"), std::string::npos) << text;
  EXPECT_TRUE(form->isEnabled()) << "the window takes clicks and keys";
  EXPECT_FALSE(MainWin.StartupFinished);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The child: a song with audio (so there is a recovery song), then a fault
// inside malloc.
TEST_F(CrashReportEndToEnd, FaultInsideMallocChild) {
  const char* folder = std::getenv(kFaultChildDir);
  if (!std::getenv(kFaultChildHome) || !folder) GTEST_SKIP() << "the program that the fault test runs";
  const std::string from = folder;
  test::WriteFileBytes(from + "child_home", test::TestHome());
  ASSERT_TRUE(StartUp());
  AnswerFile(from + "tone.wav");
  answers.push_back([](QDialog* d) { d->accept(); });  // the Import Wave File dialog
  QAction* insert = form->findChild<QAction*>("InsertWaveFile");
  ASSERT_NE(insert, nullptr);
  insert->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(std::filesystem::exists(RecoverySongPath()));
  test::WriteFileBytes(from + "ready", "1");
  FaultInsideMalloc();
  WaitFor([] { return false; }, 120000);  // not reached: the fault ends the program
}

// A fault inside malloc holds the allocator's lock: the report is written
// all the same, the program ends, and the next start offers the recovery song.
TEST_F(CrashReportEndToEnd, AFaultInsideMallocIsReportedAndEndsTheProgram) {
  if (std::getenv(kFaultChildHome)) GTEST_SKIP() << "the child run";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator reports the double free itself";
#endif
  const std::string home = std::getenv("VXW_HOME");
  std::string tone;
  for (int i = 0; i < 44100; ++i) {
    const int16_t v = static_cast<int16_t>((i % 100 < 50) ? 3000 : -3000);
    tone += test::Int16Bytes(&v, 1);
  }
  test::WriteFileBytes(dir + "tone.wav", test::MakeWav(1, 44100, 16, tone));
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self, "--gtest_filter=CrashReportEndToEnd.FaultInsideMallocChild"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(std::string(kFaultChildHome) + "=" + home);
  env.push_back(std::string(kFaultChildDir) + "=" + dir);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  // Ends by itself once the report is written; a hang is killed after a minute.
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 1200 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) QThread::msleep(50);
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (const std::string childHome = ReadAll(dir + "child_home"); !childHome.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(childHome, ec);
  }
  ASSERT_TRUE(std::filesystem::exists(dir + "ready")) << "the child program did not reach the fault";
  ASSERT_TRUE(ended) << "the program hung in its crash report";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "status " << status;
  const std::string log = ReadAll(CrashLogPath());
  EXPECT_NE(log.find("Fatal signal 6"), std::string::npos) << log;
  EXPECT_NE(log.find("Stack with files and lines:"), std::string::npos) << log;
  EXPECT_NE(log.find("FaultInsideMalloc"), std::string::npos) << log;

  // The next start offers the recovery song.
  ASSERT_TRUE(std::filesystem::exists(RecoverySongPath()));
  AnswerBox(QMessageBox::No);
  ASSERT_TRUE(StartUp());
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), PS(1621)), boxes.end()) << "no recovery question";
}

}  // namespace
}  // namespace vx
