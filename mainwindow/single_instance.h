#pragma once
// Only one copy of the program runs at a time: a running copy is found among
// the user's published top-level windows by its title and its answer to the
// probe message, and either brought to the front or asked to close.
#include <cstdint>
#include <string>

#include "platform/ipc.h"

namespace vx {

constexpr uint32_t WM_MD_KVIs32BitAppMainWindow = WM_USER + 259;
constexpr LRESULT kMainWindowProbeAnswer = 259;
// The answer of a main window whose close has been granted and that is
// closing down.
constexpr LRESULT kMainWindowClosingAnswer = 260;

// True when the window answers the probe with 259.
bool IsMainWindowOfProgram(const TTopLevelWindow& window);

// True when another copy runs after the call (the caller then ends this
// copy). With command-line parameters the running copy is asked to close and
// this copy goes on once it has gone (its process ended or its window
// withdrawn), however long its user takes to answer its questions; the wait
// shows the copy-wait window, whose Cancel (or a request to end this program)
// ends this copy. A copy that stays open is brought to the front and this
// copy says that `fileToOpen` was not opened and why; one still busy after
// ten minutes is named in a message.
bool FindOtherInstance(bool haveParameters, const std::string& fileToOpen = std::string());

// The window shown while this copy waits for a running copy to close, filled
// by the window layer at start-up. Without it the wait is told only on
// standard error and cannot be cancelled.
struct TCopyWaitWindow {
  // Opened naming the running copy's process and the file this copy opens
  // once it has gone (empty when none).
  void (*Open)(int otherPid, const std::string& fileToOpen) = nullptr;
  // The musician cancelled the wait, or this program was told to end.
  bool (*StopAsked)() = nullptr;
  void (*Close)() = nullptr;
};
extern TCopyWaitWindow CopyWaitWindow;

// The text shown when a running copy asked to close stayed open.
std::string CopyStayedOpenText(int otherPid, const std::string& fileToOpen);

// Another copy's main window is published and its process lives (answering
// or not): the settings folder is in use and its marker is no crash's.
bool OtherCopyIsRunning();

// The window the last FindOtherInstance found (Pid 0 when none).
const TTopLevelWindow& FoundOtherInstance();

// Windows version classification of a version record.
struct TOSVersionRec {
  uint32_t PlatformId = 2;  // 1 9x, 2 NT
  uint32_t Major = 6;
  uint32_t Minor = 1;
  uint32_t Build = 7601;
};
// The record this program reports: the systems it runs on behave as the
// NT family from 6.1 on.
TOSVersionRec ProgramVersionRecord();
uint8_t WindowsVersionCode(const TOSVersionRec& v);
uint8_t WindowsVersionCode();
bool IsWindowsVersion6();

}  // namespace vx
