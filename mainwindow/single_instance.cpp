#include "mainwindow/single_instance.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "core/window_handles.h"
#include "mainwindow/main_window_state.h"

namespace vx {

namespace {

TTopLevelWindow g_found;

bool IsOwnMainWindow(const TTopLevelWindow& w) {
  return MainWindowHandle != NullWindow && w.Pid == getpid() && w.Handle == MainWindowHandle;
}

// The window test of the enumeration: the title's first 11 characters, then the probe.
bool FindRunningCopy(TTopLevelWindow& found) {
  const size_t n = std::strlen(kProgramCaptionName);
  for (const TTopLevelWindow& w : EnumTopLevelWindows()) {
    if (IsOwnMainWindow(w)) continue;
    if (w.Title.compare(0, n, kProgramCaptionName) != 0) continue;
    if (!IsMainWindowOfProgram(w)) continue;
    found = w;
    return true;
  }
  return false;
}

void WaitDispatching(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (OnMessageThread()) DispatchPostedMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

bool IsMainWindowOfProgram(const TTopLevelWindow& window) {
  LRESULT answer = 0;
  return IpcSendMessage(window, WM_MD_KVIs32BitAppMainWindow, 0, 0, answer) && answer == kMainWindowProbeAnswer;
}

const TTopLevelWindow& FoundOtherInstance() { return g_found; }

bool FindOtherInstance(bool haveParameters) {
  bool gone = false;
  g_found = TTopLevelWindow();
  TTopLevelWindow found;
  if (!FindRunningCopy(found)) return false;
  if (haveParameters) {
    LRESULT ignored = 0;
    IpcSendMessage(found, WM_CLOSE, 0, 0, ignored);
    WaitDispatching(500);
    found = TTopLevelWindow();
    if (!FindRunningCopy(found)) gone = true;
  }
  if (!gone) {
    LRESULT ignored = 0;
    IpcSendMessage(found, WM_IPC_BRINGTOFRONT, 0, 0, ignored);
    g_found = found;
  }
  return !gone;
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
