#pragma once
// Three small file commands: the window setup file (".RWS"), the drum kit
// file (".DK": a note map and a patch map) and the program's error log.
#include <cstdint>
#include <string>

namespace vx {

struct TSmallFilesVars {
  // The maps a loaded drum kit applies: for each key (program) 0-127 the key
  // (program) it becomes.
  uint8_t DrumKitNoteMap[128]{};
  uint8_t DrumKitPatchMap[128]{};
};
extern TSmallFilesVars SmallFilesVars;

constexpr const char* kErrorLogName = "VXWERROR.LOG";

// File dialogs of the windowing side: the chosen path, or empty when cancelled.
struct TFileDialogHooks {
  std::string (*OpenFile)(const std::string& defaultExt, const std::string& filter, const std::string& title) = nullptr;
  std::string (*SaveFile)(const std::string& defaultExt, const std::string& filter, const std::string& title) = nullptr;
};
extern TFileDialogHooks FileDialogHooks;

void SaveWindowSetupFile();
bool LoadWindowSetupFile();
// True when a map was chosen and read.
bool LoadDrumKitFile();
// An open error only sets FileIOError; a file whose kind byte is not 67-79 is
// refused (message 1269, the box titled with the file's name) and leaves both
// maps as they were. True when the maps were read.
bool ReadDrumKitFile(const std::string& FileName);
// Appends " " and "(" version ") " date "," time " - " message [" at: " address]
// to the error log in the settings folder; errors are swallowed.
void AppendErrorLog(const std::string& Message, bool inException = false, uint32_t address = 0);

}  // namespace vx
