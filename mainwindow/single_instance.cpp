#include "mainwindow/single_instance.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "core/error_box_hook.h"
#include "core/message_pump.h"
#include "core/window_handles.h"
#include "mainwindow/main_window_state.h"

namespace vx {

namespace {

TTopLevelWindow g_found;

bool IsOwnMainWindow(const TTopLevelWindow& w) {
  return MainWindowHandle != NullWindow && w.Pid == getpid() && w.Handle == MainWindowHandle;
}

// The process lives (a zombie has ended).
bool ProcessLives(pid_t pid) {
  if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

enum class TCopyState { None, Open, Busy };

// What the window's answer to the probe says: the main window of an open
// copy (259), of one closing down (260), or, with no answer in time from a
// live process of another, of a copy busy with a question (it answers
// nothing until the question is closed).
TCopyState ProbeCopy(const TTopLevelWindow& w, int timeoutMs) {
  LRESULT answer = 0;
  if (IpcSendMessage(w, WM_MD_KVIs32BitAppMainWindow, 0, 0, answer, timeoutMs))
    return answer == kMainWindowProbeAnswer   ? TCopyState::Open
           : answer == kMainWindowClosingAnswer ? TCopyState::Busy
                                                : TCopyState::None;
  return w.Pid != getpid() && ProcessLives(w.Pid) ? TCopyState::Busy : TCopyState::None;
}

// The window test of the enumeration: the title's first 11 characters, then the probe.
TCopyState FindRunningCopy(TTopLevelWindow& found) {
  const size_t n = std::strlen(kProgramCaptionName);
  for (const TTopLevelWindow& w : EnumTopLevelWindows()) {
    if (IsOwnMainWindow(w)) continue;
    if (w.Title.compare(0, n, kProgramCaptionName) != 0) continue;
    const TCopyState state = ProbeCopy(w, 5000);
    if (state == TCopyState::None) continue;
    found = w;
    return state;
  }
  return TCopyState::None;
}

// Runs the window system meanwhile, so the wait window paints and its
// Cancel is seen.
void WaitDispatching(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    ProcessAllMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The copy is still there while its process lives and its window is
// published, whether or not it answers now: a copy that shows a question
// answers nothing until the question is closed.
bool StillThere(const TTopLevelWindow& copy) {
  if (!ProcessLives(copy.Pid)) return false;
  for (const TTopLevelWindow& w : EnumTopLevelWindows())
    if (w.Pid == copy.Pid && w.Handle == copy.Handle) return true;
  return false;
}

// How long this copy waits for a running copy it asked to close (which may
// be asking its user whether to save), and how long a probe waits meanwhile.
constexpr int kWaitForCloseMs = 10 * 60 * 1000;
constexpr int kProbeWhileClosingMs = 250;

void TellStillRunning(const TTopLevelWindow& copy) {
  const std::string text = std::string("Another copy of ") + kMainWindowTitle + " (process " +
                           std::to_string(copy.Pid) +
                           ") is still running and has not closed. Close it (it may be waiting for an answer), "
                           "then open the file again.";
  std::fprintf(stderr, "vxw: %s\n", text.c_str());
  ShowErrorBox(text, kMainWindowTitle);
}

// The wait window is open for the length of one wait.
struct TShownWait {
  bool open = false;
  void Show(const TTopLevelWindow& copy, const std::string& fileToOpen) {
    if (open || !CopyWaitWindow.Open) return;
    CopyWaitWindow.Open(int(copy.Pid), fileToOpen);
    open = true;
  }
  bool StopAsked() const { return open && CopyWaitWindow.StopAsked && CopyWaitWindow.StopAsked(); }
  ~TShownWait() {
    if (open && CopyWaitWindow.Close) CopyWaitWindow.Close();
  }
};

}  // namespace

TCopyWaitWindow CopyWaitWindow;

std::string CopyStayedOpenText(int otherPid, const std::string& fileToOpen) {
  const std::string copy = std::string("the running copy of ") + kMainWindowTitle + " (process " +
                           std::to_string(otherPid) + ") stayed open when asked to close";
  if (fileToOpen.empty()) return "This copy ends: " + copy + ".";
  return fileToOpen + " was not opened: " + copy +
         ". Open the file in that copy, or close it and open the file again.";
}

bool OtherCopyIsRunning() {
  const size_t n = std::strlen(kProgramCaptionName);
  for (const TTopLevelWindow& w : EnumTopLevelWindows())
    if (w.Pid != getpid() && w.Title.compare(0, n, kProgramCaptionName) == 0 &&
        ProbeCopy(w, kProbeWhileClosingMs) != TCopyState::None)
      return true;
  return false;
}

bool IsMainWindowOfProgram(const TTopLevelWindow& window) {
  LRESULT answer = 0;
  return IpcSendMessage(window, WM_MD_KVIs32BitAppMainWindow, 0, 0, answer) && answer == kMainWindowProbeAnswer;
}

const TTopLevelWindow& FoundOtherInstance() { return g_found; }

bool FindOtherInstance(bool haveParameters, const std::string& fileToOpen) {
  g_found = TTopLevelWindow();
  TTopLevelWindow found;
  TCopyState state = FindRunningCopy(found);
  if (state == TCopyState::None) return false;
  // With a file to open, the copy is asked to close as its close box would
  // close it; it may first ask its user whether to save.
  if (haveParameters) {
    LRESULT ignored = 0;
    IpcSendMessage(found, WM_CLOSE, 0, 0, ignored, 500);
    state = TCopyState::Busy;
  }
  // A copy that is asking, closing or busy is waited for: this copy goes on
  // only once it has gone (its process ended or its window withdrawn), never
  // on a late answer. One that answers as open again has stayed open.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitForCloseMs);
  TShownWait wait;
  while (state == TCopyState::Busy) {
    if (!StillThere(found)) return false;
    if (std::chrono::steady_clock::now() >= until) {
      TellStillRunning(found);
      g_found = found;
      return true;
    }
    if (!wait.open) {
      std::fprintf(stderr, "vxw: waiting for the running copy (process %d) to close\n", int(found.Pid));
      wait.Show(found, fileToOpen);
    }
    WaitDispatching(50);
    // Cancelled: this copy ends and the running one is left as it is.
    if (wait.StopAsked()) {
      std::fprintf(stderr, "vxw: the wait for the running copy (process %d) was cancelled\n", int(found.Pid));
      g_found = found;
      return true;
    }
    state = ProbeCopy(found, kProbeWhileClosingMs);
    if (state == TCopyState::None) state = TCopyState::Busy;  // answered oddly: gone or not, as StillThere says
  }
  if (wait.open && CopyWaitWindow.Close) {
    CopyWaitWindow.Close();
    wait.open = false;
  }
  LRESULT ignored = 0;
  IpcSendMessage(found, WM_IPC_BRINGTOFRONT, 0, 0, ignored);
  g_found = found;
  // Asked to close, it stayed open (its user cancelled): this copy ends
  // without what it was started to open, and says so.
  if (haveParameters) {
    const std::string text = CopyStayedOpenText(int(found.Pid), fileToOpen);
    std::fprintf(stderr, "vxw: %s\n", text.c_str());
    ShowErrorBox(text, kMainWindowTitle);
  }
  return true;
}

TOSVersionRec ProgramVersionRecord() { return TOSVersionRec(); }

uint8_t WindowsVersionCode(const TOSVersionRec& v) {
  if (v.PlatformId == 1 && v.Major == 4 && v.Minor == 0) return 1;
  if (v.PlatformId == 1 && v.Major == 4 && v.Minor == 10) return 2;
  if (v.PlatformId == 1 && v.Major == 4 && v.Minor == 90) return 4;
  if (v.PlatformId == 2 && v.Major == 4 && v.Minor == 0) return 5;
  if (v.PlatformId == 2 && v.Major == 5 && v.Minor == 1) return 7;
  if (v.PlatformId == 2 && v.Major == 5 && v.Minor == 0) return 6;
  if (v.PlatformId == 2 && v.Major == 6) return 8;
  return 0;
}

uint8_t WindowsVersionCode() { return WindowsVersionCode(ProgramVersionRecord()); }

bool IsWindowsVersion6() { return WindowsVersionCode() == 8; }

}  // namespace vx
