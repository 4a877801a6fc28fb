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
  // The audio files go to a folder the user chose; the default temp folder
  // is memory-backed, so without a choice they stay below the data folder.
  SetAudioFolderSource([] { return TempFolder != DefaultTempFolder ? TempFolder : std::string(); });
}

void EnsureFoldersInitialised() {
  if (ProgramFolder.empty()) InitFolders();
}

}  // namespace vx
