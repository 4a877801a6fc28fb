// hnw2: the accompaniment program. It publishes a window titled "hnw2",
// answers the calling program's probe (WM_USER+261) with 245 and, for each
// request the caller left in its exchange folder ("HNInput.Txt"), generates
// the parts, writes "HNOutput.txt" and tells the caller's window with
// WM_USER+400 (lParam 245). Started by a caller it takes the request waiting
// at start-up; it ends on WM_CLOSE, or when the caller's process has gone.
//
//   hnw2 --exchange <folder/> [--caller <pid>]
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include <sys/types.h>
#include <unistd.h>

#include <QApplication>

#include "accompaniment/generator/picker_modes.h"
#include "accompaniment/generator/request_run.h"
#include "accompaniment/generator/ui/chooser_window.h"
#include "platform/ipc.h"
#include "platform/messages.h"
#include "platform/paths.h"

namespace {

using namespace vx;

std::mutex g_wakeLock;
std::condition_variable g_wake;
bool g_woken = false;

void Wake() {
  {
    std::lock_guard<std::mutex> lock(g_wakeLock);
    g_woken = true;
  }
  g_wake.notify_one();
}

std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// The caller's published window of that handle, its process preferred.
bool FindCaller(HWND handle, pid_t pid, TTopLevelWindow& found) {
  bool any = false;
  for (const TTopLevelWindow& w : EnumTopLevelWindows()) {
    if (w.Handle != handle || w.Title == "hnw2") continue;
    if (pid != 0 && w.Pid == pid) {
      found = w;
      return true;
    }
    if (!any) found = w, any = true;
  }
  return any && pid == 0;
}

// The chooser window needs a display; the application starts with the
// first chooser that shows.
int ShowChooser(const std::string& title, const std::vector<gen::TChoiceItem>& items) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) return -1;
  static int argc = 1;
  static char name[] = "hnw2";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
  return gen::RunChooserDialog(title, items);
}

bool ProcessGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

int main(int argc, char** argv) {
  std::string exchange;
  pid_t caller = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--exchange") == 0) exchange = WithSlash(argv[i + 1]);
    else if (std::strcmp(argv[i], "--caller") == 0) caller = static_cast<pid_t>(std::atol(argv[i + 1]));
  }
  if (exchange.empty()) {
    std::fprintf(stderr, "usage: hnw2 --exchange <folder> [--caller <pid>]\n");
    return 2;
  }
  const std::string hnFolder = ExecutableFolderPath();
  gen::ChooserWindow = &ShowChooser;
  SetMessageThreadToCurrent();
  SetMessageWakeHook(&Wake);
  std::atomic<bool> pending{false}, quit{false};
  HWND self = RegisterMessageTarget([&](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER + 261) {
      const TMessageSender from = CurrentMessageSender();
      if (from.FromOtherProcess()) caller = from.Pid;
      pending = true;
      return 245;
    }
    if (msg == WM_CLOSE) quit = true;
    return 0;
  });
  if (!PublishTopLevelWindow(self, "hnw2")) {
    std::fprintf(stderr, "hnw2: the window registry cannot be used\n");
    return 1;
  }
  // Started for a request that is already waiting.
  if (access((exchange + "HNInput.Txt").c_str(), R_OK) == 0 && access((exchange + "HNOutput.txt").c_str(), F_OK) != 0)
    pending = true;
  while (!quit) {
    {
      std::unique_lock<std::mutex> lock(g_wakeLock);
      g_wake.wait_for(lock, std::chrono::milliseconds(200), [] { return g_woken; });
      g_woken = false;
    }
    DispatchPostedMessages();
    if (pending.exchange(false)) {
      const gen::TRunOutcome outcome = gen::RunRequest(exchange, hnFolder, self);
      TTopLevelWindow target;
      if (outcome.ReplyWindow != 0 && FindCaller(outcome.ReplyWindow, caller, target)) {
        LRESULT ignored = 0;
        IpcSendMessage(target, WM_USER + 400, 0, 245, ignored, 10000);
      }
    }
    if (ProcessGone(caller)) break;
  }
  WithdrawTopLevelWindow(self);
  UnregisterMessageTarget(self);
  return 0;
}
