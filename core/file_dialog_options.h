#pragma once
// What the file dialogs remember between runs and the switches of the outside
// file-dialog helper program.
//
// The last open and save folders and the remember-folders flag belong to the
// program options. The settings install accessors into those options with
// SetFileDialogOptionsHooks; until they do, the values live here.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vx {

// The file-dialog helper program ("vxfiledlg" beside the program) that shows
// the program's own open and save dialogs: it may be used at all; it could
// be started this session (cleared after it failed to start); the user's
// option (0 or 1, "Long File Names use custom open/save dialog"); set while
// the program waits for its answer (cleared by WM_USER+108).
extern bool FileHelperAvailable;
extern bool FileHelperUsable;
extern uint8_t UseHelperFileDialog;
extern bool FileHelperWaiting;

// The filter entry (from 1) of the last save dialog, offered by the next; 0 none.
extern int32_t SaveFilterIndex;

struct TFileDialogOptionsHooks {
  bool (*RememberFolders)() = nullptr;
  std::string (*LastOpenFolder)() = nullptr;
  void (*SetLastOpenFolder)(const std::string& folder) = nullptr;
  std::string (*LastSaveFolder)() = nullptr;
  void (*SetLastSaveFolder)(const std::string& folder) = nullptr;
};
// Installs the accessors (members left nullptr keep the values here).
void SetFileDialogOptionsHooks(const TFileDialogOptionsHooks& hooks);

bool RememberFoldersOption();
void SetRememberFoldersOption(bool on);  // the value here, without hooks
// Folders are kept with a final '/', at most 255 bytes.
std::string LastOpenFolderOption();
void SetLastOpenFolderOption(const std::string& folder);
std::string LastSaveFolderOption();
void SetLastSaveFolderOption(const std::string& folder);

// A dialog filter: pairs of description and pattern separated by zero
// characters or by "|". A pattern may list several masks separated by ";".
std::vector<std::pair<std::string, std::string>> SplitDialogFilter(const std::string& filter);
// The extension (without dot) of each entry of a dialog filter: the first
// mask's, empty for masks without one.
std::vector<std::string> FilterExtensions(const std::string& filter);

}  // namespace vx
