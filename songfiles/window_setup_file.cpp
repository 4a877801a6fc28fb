/*
 * Puts file dialogs in front of the window setup and drum kit files: each function gets a name
 * through FileDialogHooks and stops quietly when the hook is unset or the name empty. Window
 * setups are handled with the settings folder current, drum kits in whatever folder is current.
 */
#include <unistd.h>

#include "core/error_box_hook.h"
#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/song_file_io.h"
#include "platform/paths.h"
#include "settings/ini_variables.h"
#include "settings/window_positions.h"
#include "songfiles/small_files.h"

namespace vx {

TFileDialogHooks FileDialogHooks;

namespace {

// Runs body with the settings folder as the current folder, then goes back.
template <class F>
void InSettingsFolder(F body) {
  const std::string prev = CurrentFolderPath();
  const bool moved = EnsureFolder(SettingsFolderPath()) && SetCurrentFolder(SettingsFolderPath());
  body();
  // Goes back only if the change worked; otherwise body ran in the unchanged folder.
  if (moved) SetCurrentFolder(prev);
}

std::string SetupFilter() { return PS(1234) + " (.RWS)|*.RWS"; }

}  // namespace

void SaveWindowSetupFile() {
  InSettingsFolder([] {
    if (!FileDialogHooks.SaveFile) return;
    const std::string name = FileDialogHooks.SaveFile("RWS", SetupFilter(), PS(1236));
    // Written while the settings folder is still current, so a relative name resolves against it.
    if (!name.empty()) WriteWindowPositions(name);
  });
}

bool LoadWindowSetupFile() {
  bool chosen = false;
  InSettingsFolder([&] {
    if (!FileDialogHooks.OpenFile) return;
    const std::string name = FileDialogHooks.OpenFile("RWS", SetupFilter(), PS(1235));
    if (name.empty()) return;
    // The result tells that a file was chosen, not how reading it went.
    chosen = true;
    ReadWindowPositions(name);
  });
  return chosen;
}

bool LoadDrumKitFile() {
  if (!FileDialogHooks.OpenFile) return false;
  const std::string name = FileDialogHooks.OpenFile("DK", PS(1057) + " (.DK)|*.DK", PS(1058));
  if (name.empty()) return false;
  if (!FileExistsFF(name)) {
    ShowErrorBox(PS(1), PS(28));
    return false;
  }
  const uint32_t prev = ChangeCursor(IDC_WAIT);
  // A file refused or cut short loads no map: the map loaded before, if
  // any, stays with its name.
  const bool read = ReadDrumKitFile(name);
  ChangeCursor(prev);
  if (!read) return false;
  // Name and flag change only after a good read, so they keep describing the map in use.
  DrumMapFileName = name;
  Ini.DrumMapFileLoaded = true;
  return true;
}

}  // namespace vx
