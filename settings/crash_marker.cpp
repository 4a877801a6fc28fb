/*
 * Keeps a marker file in the settings folder and, when it is found at start-up, offers to erase
 * the settings. CheckCrashMarker ties the steps together: it creates the marker on a start without
 * one, and otherwise asks and may run the erasing functions. The folders are initialised before a
 * path is built from them.
 */
#include "settings/crash_marker.h"

#include <filesystem>
#include <system_error>

#include "core/file_system.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "platform/file_io.h"
#include "settings/settings_hooks.h"
#include "settings/window_positions.h"
#include "core/ui_services.h"

namespace vx {

std::string CrashMarkerPath() {
  EnsureFoldersInitialised();
  return SettingsFolder + "VX_Is_Running.Txt";
}

bool CrashMarkerExists() { return FileExistsFF(CrashMarkerPath()); }

bool CreateCrashMarker() { return WriteFileReplacing(CrashMarkerPath(), "Test"); }

void DeleteCrashMarker() { EraseFile(CrashMarkerPath()); }

const std::vector<std::string>& SafeStartSettingsFiles() {
  static const std::vector<std::string> files = {
      "VXW.INI", "VXPA.CFG", "Default.RWS", ToolbarIniName(), std::string("L") + ToolbarIniName(), "DXiPluginList.ini",
      "DXPluginList.ini"};
  return files;
}

void DeleteDefaultSynthSettings() {
  EnsureFoldersInitialised();
  std::error_code ec;
  const std::filesystem::path folder = ProgramFolder + "DX Settings/Default Settings/";
  // With ec, a folder that cannot be opened gives an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (name.rfind("DefaultDXiSynth_", 0) == 0 && entry.path().extension() == ".tgs") EraseFile(entry.path().string());
  }
}

void EraseSettingsForSafeStart() {
  EnsureFoldersInitialised();
  for (const std::string& name : SafeStartSettingsFiles()) EraseFile(SettingsFolder + name);
  DeleteDefaultSynthSettings();
}

bool CheckCrashMarker() {
  if (!CrashMarkerExists()) {
    CreateCrashMarker();
    return false;
  }
  // The marker stays in place after either answer, as it is not among the erased files.
  if (!AskYesNoQuestion(PS(2741))) return false;
  EraseSettingsForSafeStart();
  return true;
}

}  // namespace vx
