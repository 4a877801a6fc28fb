// The crash report in the running program: an exception escaping an event
// handler and one of a program thread open the report dialog; Save appends
// one stamped report; only Email hands a mailto: address to the desktop's
// opener; OK, Details and Save start no process and open no socket.
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "mainwindow/crash_report.h"
#include "mainwindow/ui/exception_dialog.h"
#include "platform/mmtimer.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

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

class CrashReportEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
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
  for (int i = 0; i < 40 && !answers.empty(); ++i) Pump();
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();

  // Once the handler has finished, the next fault is reported again.
  answers.push_back([&](QDialog* d) {
    ++reports;
    Press(d, QMessageBox::Ok);
  });
  QCoreApplication::postEvent(&faulty, new QEvent(QEvent::User));
  for (int i = 0; i < 40 && !answers.empty(); ++i) Pump();
  EXPECT_EQ(reports, 2);
}

}  // namespace
}  // namespace vx
