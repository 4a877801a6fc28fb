#pragma once
// The bridge to the accompaniment program (hnw2): every request travels one
// way. The request file "HNInput.Txt" is written to the "DATA/" folder of the
// program folder, the program's window is probed (WM_USER+261, answered 245)
// or the program started from its folder, the main window stays disabled
// while messages are dispatched until the program reports the request done
// (WM_USER+400 with lParam 245 sets GenerationDoneFlag), Escape is pressed or
// the program is closing; then the reply "HNOutput.txt" is read.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vx {

// What the bridge needs of the main window; empty slots do nothing.
struct TGeneratorBridgeHooks {
  // Enables (giving the main form the focus) or disables the main window.
  void (*EnableMainWindow)(bool enable) = nullptr;
  // The close query answered Yes while a request waits.
  bool (*MainWindowClosing)() = nullptr;
  // Gives the window that was in front when the generation began the
  // foreground again (a failed request).
  void (*RestoreForeground)() = nullptr;
  // Brings the main window to the foreground even while another program
  // holds it; false when it already is the foreground window.
  bool (*ForceForegroundWindow)() = nullptr;
};
extern TGeneratorBridgeHooks GeneratorBridgeHooks;

std::string GeneratorFolderPath();
// The exchange folder: the program folder's "DATA/".
std::string GeneratorExchangeFolder();

// The generator's window handle (0 while unknown) and state of the run.
extern uint32_t GeneratorWindow;
extern bool GenerationDoneFlag;  // starts true; 0 while a request waits

struct TGeneratorBridge {
  // The accompaniment program's folder, with a trailing '/': where hnw2, its
  // styles and tables live. Empty until set; GeneratorFolderPath() then gives
  // the folder "HN/" beside this program.
  std::string HNFolder{};
  bool GeneratorInitialised = false;
  bool GenerationBusy = false;
  uint32_t RequestStartTime = 0;
  // While a request waits: look for the generator's window whenever it is
  // unknown and bring a found one to the top (the choosers that show a
  // window of the generator's own set it).
  bool SeekGeneratorWhileWaiting = false;
  // A chooser's request: the main window is not enabled before the wait
  // (song generation lets it take its last messages first).
  bool PickerRequest = false;
};
extern TGeneratorBridge GenBridge;

std::string GeneratorWindowName();  // "hnw2"

enum class TRequestEnd { Done, Failed, Abandoned };

struct TGeneratorOutcome {
  TRequestEnd End = TRequestEnd::Failed;
  // The reply after its status line (on success).
  std::vector<std::string> Reply;
  // What the user was shown on failure ("" when nothing).
  std::string Message;
};

// One request: mode name and the mode's own lines. A reply that is missing,
// or whose first line is not exactly "Error=0" or "Error=-3", fails with its
// message shown; closing the program abandons the request silently.
TGeneratorOutcome RunGeneratorRequest(const std::string& mode, const std::vector<std::string>& lines);

// Brings the generator's window to the top when it is known and answers.
void BringGeneratorToTop();

// Close query: a request waits. Close: sends WM_CLOSE to the generator.
bool GenerationPending();
void CloseGeneratorWindow();
// The process of the generator the bridge knows (0 when none).
pid_t GeneratorProcess();

}  // namespace vx
