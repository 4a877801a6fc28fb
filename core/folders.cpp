#include "core/folders.h"

#include "platform/paths.h"

namespace vx {

std::string ProgramFolder;
std::string SettingsFolder;
std::string DefaultTempFolder;
std::string TempFolder;

void InitFolders() {
  ProgramFolder = ProgramFolderPath();
  SettingsFolder = SettingsFolderPath();
  DefaultTempFolder = TempFolderPath();
  if (TempFolder.empty()) TempFolder = DefaultTempFolder;
}

void EnsureFoldersInitialised() {
  if (ProgramFolder.empty()) InitFolders();
}

}  // namespace vx
