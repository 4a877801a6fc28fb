/*
 * Checks, loads and starts add-ons, and gives library add-ons a capture buffer for outgoing MIDI.
 * LaunchAddOn tests a file against the add-on folder and records it in Addons.CurrentAddOnPath;
 * CreateDlg runs what is recorded, either by a call into a loaded library or as a new process.
 * Both first deal with a program that is still signed in. The library handle, its entry and the
 * capture buffer stay in Addons between calls, so the library must be freed before the current
 * path changes. A function hook that is not set skips its step or gives a default.
 */
#include "mixer/addon_launcher.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/language_setting.h"
#include "core/message_pump.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/shared_records.h"
#include "core/ui_services.h"
#include "engine/vxseq32.h"
#include "platform/paths.h"
#include "settings/ini_variables.h"
#include "settings/port_setup.h"
#include "platform/process.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TAddonLauncher Addons;
TAddOnLauncherHooks AddOnLauncherHooks;

namespace {

// The id is tested before PS is used, because PS answers "1" for an id the catalogue lacks and
// that would appear as the message.
std::string TextOr(int id, const char* fallback) {
  // The designed English text unless the catalogue holds the message.
  const std::string s = MessageIdHeld(static_cast<uint16_t>(id)) ? PS(id) : std::string();
  return s.empty() ? fallback : s;
}

void ErrorBox(int id, const char* fallback) {
  if (UiServices.ErrorBox) UiServices.ErrorBox(TextOr(id, fallback), TextOr(15061, "Error"));
  else std::fprintf(stderr, "%s\n", TextOr(id, fallback).c_str());
}

bool SignedIn() { return AddOnLauncherHooks.ProgramSignedIn && AddOnLauncherHooks.ProgramSignedIn(); }

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty when realpath fails, as it does for a file that does not exist; IsInAddOnFolder takes
// empty as a refusal.
std::string Resolved(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Closing a signed-in add-on program: twice at most; a tuner counts as gone after each try.
void CloseSignedInProgram() {
  for (int attempt = 0; attempt < 2 && SignedIn(); ++attempt) {
    if (AddOnLauncherHooks.CloseSignedInWindow) AddOnLauncherHooks.CloseSignedInWindow();
    // AddOnIsTuner reads CurrentAddOnPath, so LaunchAddOn closes the old program before it records
    // the new add-on.
    if (AddOnIsTuner()) return;
  }
}

// Loads the current library add-on once and looks up its entry.
bool LoadLibraryEntry() {
  // An open handle is reused whatever CurrentAddOnPath says, so a change of add-on needs
  // FreeAddOnLibrary first. RTLD_NOW makes a library with unresolved functions fail here instead
  // of in the middle of its dialog.
  if (!Addons.AddOnLibrary) Addons.AddOnLibrary = ::dlopen(Addons.CurrentAddOnPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  Addons.LaunchTheDialogEntry =
      Addons.AddOnLibrary ? reinterpret_cast<TLaunchTheDialog>(::dlsym(Addons.AddOnLibrary, "LaunchTheDialog")) : nullptr;
  return Addons.LaunchTheDialogEntry != nullptr;
}

}  // namespace

std::string AddOnFolderPath() { return ProgramFolderPath() + "AddOns/"; }

bool IsInAddOnFolder(const std::string& path) {
  const std::string folder = Resolved(AddOnFolderPath());
  const std::string file = Resolved(path);
  if (folder.empty() || file.empty()) return false;
  struct stat st {};
  // realpath leaves no trailing slash, so one is added: without it a sibling such as
  // "AddOns2/$X.so" would pass the prefix test. S_ISREG turns folders away.
  return file.rfind(folder + "/", 0) == 0 && ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindAddOnByName(const std::string& name) {
  // A "$" name of letters, digits and '_' only: no folder, no dots.
  if (name.size() < 2 || name[0] != '$') return "";
  for (size_t i = 1; i < name.size(); ++i) {
    const char c = name[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return "";
  }
  // The library is tried first, so "$X.so" wins when a program "$X" lies beside it.
  for (const std::string& candidate : {AddOnFolderPath() + name + ".so", AddOnFolderPath() + name})
    if (IsInAddOnFolder(candidate)) return candidate;
  return "";
}

bool AddOnIsLibrary(const std::string& path) {
  const std::string b = BaseName(path);
  return b.size() > 3 && b.compare(b.size() - 3, 3, ".so") == 0;
}

std::string AddOnKindCaption(const std::string& path) {
  if (!path.empty() && !AddOnIsLibrary(path)) return "Program";
  const std::string s = PS(984);
  return s.empty() || (s == "1" && !MessageIdHeld(984)) ? std::string("Add-on") : s;
}

bool AddOnIsTuner() {
  std::string b = BaseName(Addons.CurrentAddOnPath);
  // Only the last extension goes, and case is ignored: "$Tuner.so" and "$tuner" both end as
  // "$TUNER".
  if (const size_t dot = b.rfind('.'); dot != std::string::npos) b.erase(dot);
  for (char& c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return b == "$TUNER";
}

std::vector<TAddOnChoice> ListAddOnChoices() {
  std::vector<std::string> libraries, programs;
  bool debugLibrary = false;
  std::error_code ec;
  // With the error code passed in, a folder that cannot be opened gives an empty list instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(AddOnFolderPath(), ec)) {
    const std::string name = entry.path().filename().string();
    const std::string path = AddOnFolderPath() + name;
    if (!IsInAddOnFolder(path)) continue;
    // Tested ahead of the "$" rule, which would drop this name.
    if (name == "DEBUGVX.so") {
      debugLibrary = true;
      continue;
    }
    if (name.size() < 2 || name[0] != '$') continue;
    // A library is listed without execute permission; a program needs it to be started at all.
    if (AddOnIsLibrary(name)) libraries.push_back(name);
    else if (::access(path.c_str(), X_OK) == 0) programs.push_back(name);
  }
  std::sort(libraries.begin(), libraries.end());
  std::sort(programs.begin(), programs.end());
  std::vector<TAddOnChoice> choices;
  for (const auto* group : {&libraries, &programs})
    for (const std::string& name : *group) {
      // "$" off, the name before the extension cut to 11 characters; the
      // line keeps its file, so a cut name still chooses the right one.
      const size_t dot = name.rfind('.');
      // For "$LONGADDONNAME.so" the dot is at 14, the stem is "LONGADDONNAME" and the line reads
      // "LONGADDONNA.so".
      const std::string stem = name.substr(1, dot == std::string::npos || dot == 0 ? std::string::npos : dot - 1);
      const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
      choices.push_back({stem.substr(0, 11) + ext, AddOnFolderPath() + name});
    }
  if (debugLibrary) choices.push_back({"DEBUGVX.so", AddOnFolderPath() + "DEBUGVX.so"});
  return choices;
}

void WriteAddOnLinkFile(const std::string* fileName) {
  // Null stands for the program itself and writes "EXE=vxw"; a given path is written without its
  // folder.
  const std::string name = fileName ? BaseName(*fileName) : BaseName(ExecutableFolderPath() + "vxw");
  EnsureFolder(ProgramFolderPath());
  if (FILE* f = std::fopen((ProgramFolderPath() + "KVLINK.INI").c_str(), "w")) {
    std::fprintf(f, "EXE=%s\n", name.c_str());
    std::fclose(f);
  }
}

void FreeAddOnLibrary() {
  if (Addons.AddOnLibrary) ::dlclose(Addons.AddOnLibrary);
  // Both pointers are cleared together, since the entry points into the library just closed; a
  // second call then does nothing.
  Addons.AddOnLibrary = nullptr;
  Addons.LaunchTheDialogEntry = nullptr;
}

void RestartMidiInput() {
  // Applied even with no input open, and held to 64..1024: a setting of 2000 gives 1024.
  SetSysexInputBufferSize(static_cast<uint16_t>(std::clamp(Ini.SysexInputBufferSize, 64, 1024)));
  if (!PortVars || PortVars->InPortCount == 0) return;
  // The return above ensures a count of at least 1; std::clamp needs its upper bound not to lie
  // below the lower one.
  Addons.AddOnMidiInputPort = static_cast<uint8_t>(std::clamp<int>(Addons.AddOnMidiInputPort, 1, PortVars->InPortCount));
  // Stays raised through the reset, the wait and the start; the sysex buffers are handed over only
  // after it is lowered.
  SetMidiInputsClosing(true);
  ResetMidiIn(Addons.AddOnMidiInputPort);
  WaitDispatchingMessages(100);
  StartMidiIn(Addons.AddOnMidiInputPort);
  SetMidiInputsClosing(false);
  // Stops at the first buffer refused, so the input may end up with fewer than
  // AddOnInputBufferCount.
  for (int i = 0; i < Addons.AddOnInputBufferCount; ++i) {
    if (!AllocateInBuffer(Addons.AddOnMidiInputPort)) break;
    BusyWait(2);
  }
}

void EnableAddOnMidiBuffer() {
  // Must come before the allocation: the first call only allocates, while later calls keep the
  // same buffer and restart the input.
  if (Addons.AddOnMidiBuffer) RestartMidiInput();
  if (!Addons.AddOnMidiBuffer) {
    // The block is also viewed as a TCaptureRing below, so it must be at least that large; calloc
    // hands it over zeroed.
    const size_t size = std::max(kAddOnMidiBufferSize, sizeof(TCaptureRing));
    Addons.AddOnMidiBuffer = static_cast<uint8_t*>(std::calloc(1, size));
  }
  // When the allocation fails, capture is switched off and the library entry receives a null
  // buffer.
  Addons.AddOnMidiBufferEnabled = Addons.AddOnMidiBuffer != nullptr;
  EnableOrDisableDLLBuffer(Addons.AddOnMidiBufferEnabled, reinterpret_cast<TCaptureRing*>(Addons.AddOnMidiBuffer));
}

void LaunchAddOn(const std::string& fileName, bool saveSettings, bool keepPending, bool noRun) {
  WriteAddOnLinkFile(nullptr);
  if (SignedIn()) {
    CloseSignedInProgram();
    if (SignedIn() && !AddOnIsTuner()) {
      ErrorBox(1213, "An .EXE file is currently 'signed on'. Close the .EXE application, then re-try.");
      return;
    }
  }
  std::string dest;
  // Saved now, because the pending path is cleared and the current one overwritten before the last
  // line stores it. With "$A.so" current and nothing pending, running "$B.so" this way leaves
  // "$A.so" pending.
  if (keepPending) dest = Addons.PendingAddOnPath.empty() ? Addons.CurrentAddOnPath : Addons.PendingAddOnPath;
  Addons.PendingAddOnPath.clear();
  // Only files of the add-on folder are add-ons.
  if (!IsInAddOnFolder(fileName)) {
    ErrorBox(1211, "The .DLL you just selected isn't valid");
    return;
  }
  if (AddOnIsLibrary(fileName)) {
    if (AddOnLauncherHooks.ShowAddOnKind) AddOnLauncherHooks.ShowAddOnKind(false);
    // Must precede the new path and the load, or LoadLibraryEntry would look up the entry in the
    // old library.
    FreeAddOnLibrary();
    Addons.CurrentAddOnPath = fileName;
    if (!LoadLibraryEntry()) {
      ErrorBox(1211, "The .DLL you just selected isn't valid");
      FreeAddOnLibrary();
    } else if (saveSettings && AddOnLauncherHooks.WriteSettings) {
      AddOnLauncherHooks.WriteSettings();
    }
  } else {
    if (saveSettings && AddOnLauncherHooks.ShowAddOnKind) AddOnLauncherHooks.ShowAddOnKind(true);
    FreeAddOnLibrary();
    Addons.CurrentAddOnPath = fileName;
  }
  if (!noRun) CreateDlg(0);
  Addons.PendingAddOnPath = keepPending && !dest.empty() ? dest : std::string();
}

void CreateDlg(int wParam) {
  if (!Addons.PendingAddOnPath.empty() && wParam == 0) LaunchAddOn(Addons.PendingAddOnPath, false, false, true);
  if (SignedIn()) {
    // A running program is brought forward rather than started a second time; a request to choose
    // (1) goes on to close it.
    if (wParam != 1 && AddOnLauncherHooks.RaiseSignedInWindow && AddOnLauncherHooks.RaiseSignedInWindow()) return;
    CloseSignedInProgram();
    if (SignedIn() && !AddOnIsTuner()) {
      ErrorBox(1213, "An .EXE file is currently 'signed on'. Close the .EXE application, then re-try.");
      return;
    }
  }
  if (wParam == 1 || Addons.CurrentAddOnPath.empty()) {
    if (!AddOnLauncherHooks.SelectDLL || !AddOnLauncherHooks.SelectDLL()) return;
  }
  // LaunchAddOn can refuse a chosen file and leave the path empty, so a true answer from the
  // chooser is not enough.
  if (Addons.CurrentAddOnPath.empty()) return;
  SetWaitCursor(true);
  if (AddOnIsTuner() && AddOnLauncherHooks.ReleaseAudioInputForTuner) AddOnLauncherHooks.ReleaseAudioInputForTuner();
  if (AddOnIsLibrary(Addons.CurrentAddOnPath)) {
    const int32_t channel = AddOnLauncherHooks.CurrentChannel ? AddOnLauncherHooks.CurrentChannel() : 1;
    const intptr_t out = AddOnLauncherHooks.CurrentOutHandle ? AddOnLauncherHooks.CurrentOutHandle() : 0;
    // The folder test is repeated because the file may have been moved or replaced since it was
    // recorded.
    const bool ok = IsInAddOnFolder(Addons.CurrentAddOnPath) && LoadLibraryEntry();
    // Comes before the entry call, which passes the buffer on to the library.
    EnableAddOnMidiBuffer();
    SetWaitCursor(false);
    if (!ok) {
      ErrorBox(1212, "The .DLL could not be loaded or is invalid");
      FreeAddOnLibrary();
      return;
    }
    Addons.LaunchTheDialogEntry(AddOnLauncherHooks.MainWindow, channel, out, Addons.AddOnMidiBuffer, 1, LanguageCode);
    return;
  }
  const bool started = IsInAddOnFolder(Addons.CurrentAddOnPath) && SpawnProgram(Addons.CurrentAddOnPath, {});
  SetWaitCursor(false);
  if (!started) ErrorBox(1214, "Error Executing .EXE");
}

}  // namespace vx
