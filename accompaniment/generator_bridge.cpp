/*
 * Carries one request at a time to a separate generator process through two text files and window
 * messages. RunGeneratorRequest clears the done flag and the old reply, writes the request, finds
 * or starts the generator, then pumps messages until the wait ends and reads the reply. The known
 * window handle and process id outlive a request, so the next one can reuse a running generator.
 * Failures after that start go through Fail, which gives the main window back to the user.
 */
#include "accompaniment/generator_bridge.h"

#include "accompaniment/generator_options.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/ui_services.h"
#include "platform/ipc.h"
#include "platform/mmtime.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "song/exchange_lines.h"
#include "platform/static_init.h"

namespace vx {

TGeneratorBridgeHooks GeneratorBridgeHooks;
VX_CONSTINIT TGeneratorBridge GenBridge;
uint32_t GeneratorWindow = 0;
bool GenerationDoneFlag = true;

namespace {

// Zero while no generator process is known; FindGenerator then accepts a window of any process.
pid_t g_generatorPid = 0;
// True only inside the wait loop of RunGeneratorRequest.
bool g_waiting = false;

void EnableMain(bool enable) {
  if (GeneratorBridgeHooks.EnableMainWindow) GeneratorBridgeHooks.EnableMainWindow(enable);
}

bool Closing() { return GeneratorBridgeHooks.MainWindowClosing && GeneratorBridgeHooks.MainWindowClosing(); }

// Signal 0 delivers nothing and only tests whether the process exists. Only ESRCH counts as gone,
// so a process we may not signal still counts as running. An unknown pid (0) is never gone.
bool ProcessGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// The published generator window of that handle (of our generator's process
// when it is known).
bool FindGenerator(uint32_t handle, TTopLevelWindow& found) {
  for (const TTopLevelWindow& w : EnumTopLevelWindows()) {
    if (w.Title != GeneratorWindowName() || w.Handle != handle) continue;
    if (g_generatorPid != 0 && w.Pid != g_generatorPid) continue;
    found = w;
    return true;
  }
  return false;
}

// The generator's published window, found by its title and its program
// file in the generator folder.
void SeekGenerator() {
  static uint32_t lastLook = 0;
  const uint32_t now = timeGetTime();
  // Listing the windows is limited to once in 250 ms, as the wait loop comes round about every 2
  // ms. The unsigned difference survives the clock's wrap: from 0xFFFFFFF0 to 0x10 it is 32. Zero
  // means no look yet.
  if (lastLook != 0 && now - lastLook < 250) return;
  lastLook = now;
  const std::string program = GeneratorFolderPath() + "hnw2";
  for (const TTopLevelWindow& w : EnumTopLevelWindows()) {
    if (w.Title != GeneratorWindowName()) continue;
    // A window of our own process is taken at once; one of another process must run the very
    // program file of the generator folder, since a title alone could belong to a different copy.
    if (w.Pid != g_generatorPid && ExecutableOfProcess(w.Pid) != program) continue;
    GeneratorWindow = static_cast<uint32_t>(w.Handle);
    LRESULT ignored = 0;
    IpcSendMessage(w, WM_IPC_BRINGTOFRONT, 0, 0, ignored, 1000);
    return;
  }
}

void ReadHandle(const std::string& line) {
  const size_t at = line.find("HNHandle=");
  if (at == std::string::npos) return;
  int v = 0;
  // 9 is the length of "HNHandle=". Text that is not a positive number leaves the known handle as
  // it was.
  if (!ParseDecimal(line.substr(at + 9), v) || v <= 0) return;
  GeneratorWindow = static_cast<uint32_t>(v);
  // The window of the generator we know first; another process's otherwise.
  TTopLevelWindow w;
  if (g_generatorPid != 0 && FindGenerator(GeneratorWindow, w)) return;
  const pid_t keep = g_generatorPid;
  // Zero lifts the process filter in FindGenerator for this one search. If a window has the
  // handle, its process becomes the known one; if not, the former pid is put back.
  g_generatorPid = 0;
  g_generatorPid = FindGenerator(GeneratorWindow, w) ? w.Pid : keep;
}

// Ends a request that failed: the main window enabled again, the message shown.
TGeneratorOutcome Fail(const std::string& message, bool box) {
  // The main window is enabled and the foreground restored before the message is shown, so the
  // user is not left with a disabled window behind it.
  EnableMain(true);
  if (GeneratorBridgeHooks.RestoreForeground) GeneratorBridgeHooks.RestoreForeground();
  if (box) ShowErrorBox(message, "");
  else ShowFlashMessage(7000, message);
  // Only this failing path clears the busy mark here; the Done and Abandoned returns leave it
  // unchanged.
  GenBridge.GenerationBusy = false;
  SetWaitCursor(false);
  TGeneratorOutcome out;
  out.End = TRequestEnd::Failed;
  out.Message = message;
  return out;
}

bool WriteRequest(const std::string& path, const std::string& mode, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << "Mode=" << mode << "\r\n";
  for (const std::string& l : lines) out << l << "\r\n";
  // Flushing first lets a failed write, such as on a full disk, show in the stream state that is
  // returned.
  out.flush();
  return static_cast<bool>(out);
}

bool StartGenerator(const std::string& exchange) {
  const std::string program = GeneratorFolderPath() + "hnw2";
  if (!IsExecutableFile(program)) return false;
  pid_t pid = 0;
  // The pid is kept only after a successful start, so a failed one does not replace the known
  // process.
  if (!SpawnProgram(program, {"--exchange", exchange, "--caller", std::to_string(::getpid())}, &pid)) return false;
  g_generatorPid = pid;
  return true;
}

}  // namespace

std::string GeneratorWindowName() { return "hnw2"; }

std::string GeneratorFolderPath() {
  if (!GenBridge.HNFolder.empty()) return GenBridge.HNFolder.back() == '/' ? GenBridge.HNFolder : GenBridge.HNFolder + "/";
  return ExecutableFolderPath() + "HN/";
}

std::string GeneratorExchangeFolder() {
  EnsureFoldersInitialised();
  return ProgramFolder + "DATA/";
}

pid_t GeneratorProcess() { return g_generatorPid; }

namespace {
// Sends the generator's known window one message; nothing when none is known.
void SendToGenerator(uint32_t message, uint32_t timeoutMs) {
  if (GeneratorWindow == 0) return;
  // The handle must still belong to a published window; after the generator has closed, nothing is
  // sent.
  TTopLevelWindow w;
  if (!FindGenerator(GeneratorWindow, w)) return;
  LRESULT ignored = 0;
  IpcSendMessage(w, message, 0, 0, ignored, timeoutMs);
}
}  // namespace

void BringGeneratorToTop() { SendToGenerator(WM_IPC_BRINGTOFRONT, 1000); }

// False as soon as the reply is reported, even if the loop has not yet left its wait.
bool GenerationPending() { return g_waiting && !GenerationDoneFlag; }

void CloseGeneratorWindow() { SendToGenerator(WM_CLOSE, 2000); }

TGeneratorOutcome RunGeneratorRequest(const std::string& mode, const std::vector<std::string>& lines) {
  // Must be cleared before the generator is reached; a flag left true by the last request would
  // end the wait at once.
  GenerationDoneFlag = false;
  const std::string exchange = GeneratorExchangeFolder();
  EnsureFolder(exchange);
  const std::string input = exchange + "HNInput.Txt", output = exchange + "HNOutput.txt";
  // A reply left by an earlier request is never taken for this one's.
  std::remove(output.c_str());
  if (!WriteRequest(input, mode, lines)) return Fail(input + ": the request cannot be written.", true);

  if (GeneratorWindow != 0) {
    TTopLevelWindow w;
    LRESULT answer = 0;
    // A window that has vanished, does not respond or answers anything but 245 is forgotten, which
    // leads to the search by process below.
    if (!FindGenerator(GeneratorWindow, w) || !IpcSendMessage(w, WM_USER + 261, 0, 0, answer) || answer != 245)
      GeneratorWindow = 0;
    if (GeneratorWindow != 0) {
      if (!GenBridge.PickerRequest) EnableMain(true);
      ProcessAllMessages();
      SetWaitCursor(true);
      EnableMain(false);
    }
  }
  // Our generator may still run without a known window: probe it; when none
  // of ours is published, start it from its folder.
  bool published = false;
  if (GeneratorWindow == 0 && g_generatorPid != 0 && !ProcessGone(g_generatorPid)) {
    for (const TTopLevelWindow& w : EnumTopLevelWindows()) {
      if (w.Title != GeneratorWindowName() || w.Pid != g_generatorPid) continue;
      // Set before the probe, so a generator that has a window but is too busy to answer is not
      // started a second time. The wait then begins without a handle.
      published = true;
      LRESULT answer = 0;
      if (IpcSendMessage(w, WM_USER + 261, 0, 0, answer) && answer == 245) {
        GeneratorWindow = w.Handle;
        break;
      }
    }
  }
  if (!GenBridge.GeneratorInitialised && GeneratorWindow == 0) ShowFlashMessage(2500, PS(5151));
  if (GeneratorWindow == 0 && !published && !StartGenerator(exchange)) {
    g_generatorPid = 0;
    return Fail(PS(3352), true);
  }
  GenBridge.RequestStartTime = timeGetTime();
  if (!GenBridge.GeneratorInitialised) {
    AddToFlashMessageLog(PS(5991) + " " + std::to_string(timeGetTime() - GenBridge.RequestStartTime));
    GenBridge.GeneratorInitialised = true;
  }
  // Enabling the window and then dispatching lets it take its pending messages before it is
  // disabled for the wait; for a picker it is not enabled first.
  if (!GenBridge.PickerRequest) EnableMain(true);
  SetWaitCursor(true);
  ProcessAllMessages();
  EnableMain(false);

  g_waiting = true;
  bool exited = false;
  while (true) {
    ProcessAllMessages();
    // The done flag can only change while messages are dispatched, so it is tested right after
    // that. Escape also leads on to reading the reply: the old file was removed, so if none has
    // been written the request fails as a missing reply.
    if (GenerationDoneFlag || EscapePressed() || Closing()) break;
    if (GenBridge.SeekGeneratorWhileWaiting && GeneratorWindow == 0) SeekGenerator();
    // Without a known pid this never ends the wait; the flag, Escape or closing must do so.
    if (ProcessGone(g_generatorPid)) {
      exited = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  g_waiting = false;
  // Asked before the reply is looked at, so closing wins even over a finished request and shows no
  // message.
  if (Closing()) {
    EnableMain(true);
    TGeneratorOutcome out;
    out.End = TRequestEnd::Abandoned;
    return out;
  }
  // Both are forgotten, so that the next request starts a new process. A reply written before the
  // exit is still read below.
  if (exited) {
    g_generatorPid = 0;
    GeneratorWindow = 0;
  }
  std::ifstream in(output, std::ios::binary);
  if (!in) return Fail(PS(3352), true);
  std::string status;
  std::getline(in, status);
  // Lines end in CR LF and the file is read as binary, so the CR must go or the exact comparison
  // with "Error=0" would fail.
  if (!status.empty() && status.back() == '\r') status.pop_back();
  std::vector<std::string> rest;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    rest.push_back(line);
  }
  if (status == "Error=0" || status == "Error=-3") {
    EnableMain(true);
    SetWaitCursor(false);
    // The handle is picked up on success and on failure alike, as the generator may have opened
    // its window during this request.
    for (const std::string& l : rest) ReadHandle(l);
    TGeneratorOutcome out;
    out.End = TRequestEnd::Done;
    out.Reply = std::move(rest);
    return out;
  }
  for (const std::string& l : rest) {
    if (l.find("Error") != std::string::npos) status += " (" + l + ")";
    ReadHandle(l);
  }
  // -5: the style of the options record is missing.
  if (status == "Error=-5") return Fail(PS(3353) + " " + GenOptText(TGeneratorOption::SongStyleFile), true);
  // Other error codes are shown as a passing message with the code, not in a box the user has to
  // close.
  return Fail(PS(3354) + " " + status, false);
}

}  // namespace vx
