#pragma once
// The add-on launcher: an add-on is either a library "$NAME.so" that exports
// "LaunchTheDialog" and shows its own dialog inside the program, or a program
// "$NAME" that runs as its own process and talks to the program through the
// add-on interface. Add-ons are taken only from the add-on folder (the
// program folder's "AddOns"); a program starts with an argument list, never
// through a shell. "$TUNER" is the tuner, which needs the audio input.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// The library entry: main window, the current track's channel 1..16, the
// current track's output handle (0 without open outputs), the capture buffer
// of all outgoing MIDI, the value 1 and the user-interface language code.
using TLaunchTheDialog = void (*)(intptr_t mainWindow, int32_t channel, intptr_t midiOut, uint8_t* captureBuffer,
                                  int32_t one, int32_t language);

constexpr size_t kAddOnMidiBufferSize = 70005;

struct TAddonLauncher {
  std::string CurrentAddOnPath{};
  std::string PendingAddOnPath{};
  void* AddOnLibrary = nullptr;
  TLaunchTheDialog LaunchTheDialogEntry = nullptr;
  uint8_t* AddOnMidiBuffer = nullptr;
  bool AddOnMidiBufferEnabled = false;
  // The MIDI input (1-based) given to add-ons and how many sysex buffers it gets.
  uint8_t AddOnMidiInputPort = 1;
  int32_t AddOnInputBufferCount = 3;
};
extern TAddonLauncher Addons;

// What the launcher needs of the rest of the program (the main window fills it).
struct TAddOnLauncherHooks {
  bool (*ProgramSignedIn)() = nullptr;
  // Asks the signed-in program's window to close (WM_CLOSE) and waits; nothing when none is found.
  void (*CloseSignedInWindow)() = nullptr;
  // Restores or raises the signed-in program's window; false when none is found.
  bool (*RaiseSignedInWindow)() = nullptr;
  // The chooser of an add-on ("Select DLL or EXE"); true when one was chosen (it calls LaunchAddOn).
  bool (*SelectDLL)() = nullptr;
  int32_t (*CurrentChannel)() = nullptr;
  intptr_t (*CurrentOutHandle)() = nullptr;
  // Releases the audio input before the tuner starts.
  void (*ReleaseAudioInputForTuner)() = nullptr;
  // Shows ".DLL" or ".EXE" on the Mixer's add-on button.
  void (*ShowAddOnKind)(bool program) = nullptr;
  void (*WriteSettings)() = nullptr;
  intptr_t MainWindow = 0;
};
extern TAddOnLauncherHooks AddOnLauncherHooks;

std::string AddOnFolderPath();
// The full path of an add-on named "$NAME" (library "$NAME.so" or program
// "$NAME") inside the add-on folder; empty when the name is not a "$" name or
// no such file lies there.
std::string FindAddOnByName(const std::string& name);
// True when the file lies inside the add-on folder (after resolving links).
bool IsInAddOnFolder(const std::string& path);
bool AddOnIsLibrary(const std::string& path);
// The Mixer's add-on choice button names the kind chosen: the catalogue's
// "Add-on" for a shared library (and before any choice), "Program" for a
// program.
std::string AddOnKindCaption(const std::string& path);
bool AddOnIsTuner();
// One line of the add-on chooser and the file it stands for.
struct TAddOnChoice {
  std::string Line;
  std::string Path;
};
// The add-on folder's add-ons as the chooser lists them: the "$" libraries,
// then the "$" programs (executable files), each without its "$" and with its
// name cut to 11 characters before the extension, then the debugging library
// "DEBUGVX.so" under its own name. Each group in name order.
std::vector<TAddOnChoice> ListAddOnChoices();
void WriteAddOnLinkFile(const std::string* fileName);

// Sets the current add-on and (unless noRun) runs it.
void LaunchAddOn(const std::string& fileName, bool saveSettings, bool keepPending, bool noRun);
// 0 runs the current add-on, 1 chooses one first.
void CreateDlg(int wParam);
void EnableAddOnMidiBuffer();
// Sets the sysex input buffer size; with an input open, resets and restarts
// the add-ons' input and gives it its sysex buffers again.
void RestartMidiInput();
void FreeAddOnLibrary();

}  // namespace vx
