#pragma once
// The program's open and save dialogs. They are the toolkit's own file
// dialog (not the desktop's native one), run through RunModal so that tests
// can answer them. They remember the last open and save folders and the save
// filter entry (core/file_dialog_options.h) and feed the recent folders
// (core/favorite_folders.h).
//
// When the user chose the custom dialog (UseHelperFileDialog) and the helper
// program is usable, OpenFileDialogEx, SaveFileDialogEx and RunHelperFileDialog
// hand the dialog to the helper (core/ui/file_helper_bridge.h); style-file
// dialogs and OpenFileDialogStd always use the toolkit's dialog.
//
// Filters are pairs of description and pattern separated by zero characters
// or "|"; patterns may list masks separated by ";". Filter entries count from 1.
#include <string>
#include <vector>

class QWidget;

namespace vx {

// The chosen file (also in fileName), or an empty text. Drum patterns and
// drum grids (default extension "DP" or "DG") start in the program folder's
// "MIDIDRUMS" folder and change neither the current nor the remembered folder.
std::string OpenFileDialogEx(const std::string& defExt, const std::string& filter, const std::string& title,
                             std::string& fileName, QWidget* owner);
// The same, starting in the given folder; neither the current folder nor the
// remembered open folder changes.
std::string OpenFileDialogInFolder(const std::string& folder, const std::string& defExt, const std::string& filter,
                                   const std::string& title, std::string& fileName, QWidget* owner);
// The same with several files chosen at once; all of them are in
// OpenFileDialogStdFiles, the first is the result.
std::string OpenFileDialogStd(const std::string& defExt, const std::string& filter, const std::string& title,
                              std::string& fileName, QWidget* owner);
extern std::vector<std::string> OpenFileDialogStdFiles;

// extensions: those of the filter entries (without dot; empty for none).
// A chosen name without an extension takes the extension of the chosen entry
// (else the default extension); a typed extension stays. With overwritePrompt
// an existing file is only returned when the user agrees to overwrite it.
std::string SaveFileDialogEx(const std::string& proposed, const std::string& defExt,
                             const std::vector<std::string>& extensions, const std::string& filter,
                             const std::string& title, QWidget* owner, bool overwritePrompt, std::string& fileName);

// The lower-level runner: defExt is upper-cased (a "?" in it when saving
// becomes "TXT" after a notice); mode3 asks for an existing file without
// remembering its folder. True when a file was chosen; it is then in fileName.
bool RunHelperFileDialog(QWidget* owner, std::string& defExt, const std::string& firstExt, bool mode3, bool save,
                         const std::string& title, std::string& fileName, const std::string& filter,
                         const std::vector<std::string>& extensions);

// Where a dialog starts when its caller names no folder: empty while the
// helper is available (the dialogs find their own folder), else the current folder.
std::string GetDialogStartFolder();

}  // namespace vx
