#pragma once
// The program's folders, each with a trailing '/'. They are filled from the
// platform layer's folders by InitFolders() at start-up; routines that need
// one before that fill them on first use.
#include <string>

namespace vx {

extern std::string ProgramFolder;      // files the program keeps for the user
extern std::string SettingsFolder;     // configuration files
extern std::string DefaultTempFolder;  // the per-user private temp folder
extern std::string TempFolder;         // the temp folder in use (the default unless set)

void InitFolders();
// InitFolders() when ProgramFolder is still empty.
void EnsureFoldersInitialised();

}  // namespace vx
