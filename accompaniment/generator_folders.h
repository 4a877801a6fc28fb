#pragma once
// The accompaniment program's folders: its own folder (HNFolder, kept in
// "DATA/StyleLocation.Ini" of the program folder; empty means the folder the
// build lays out beside this program), its Vivoparts library and its
// Vivobeats library (options). RunGeneratorFolders derives missing ones,
// shows the folders dialog and keeps HNFolder.
#include <string>

namespace vx {

// What the folders need of the windows; empty slots skip the step.
struct TGeneratorFolderHooks {
  // The "Select Folders" dialog, modal.
  void (*ShowFoldersDialog)() = nullptr;
};
extern TGeneratorFolderHooks GeneratorFolderHooks;

// The generator folder holds hnw2, DEFAULT.SOL, VPExtra.bin and BRISKSTD.STY
// (at its top or in its STYLES folder).
bool GeneratorFoldersValid();
bool GeneratorFolderValid(const std::string& folder);
// Derives missing folders when derive is set, shows the dialog unless the
// user asked not to see it again, then keeps HNFolder.
void RunGeneratorFolders(bool derive);
// Fills the library folders that are empty, or missing and not on removable
// media, from the folders beside the generator.
void FillDefaultGeneratorFolders();

// A folder on removable or mounted media (/media, /mnt, /run/media): kept
// when absent, as the medium may be detached.
bool OnRemovableMedia(const std::string& path);
// The first case-insensitive occurrence of suffix in text ends text.
bool EndsWithText(const std::string& text, const std::string& suffix);
// The Vivobeats folder ends in "/Drums" or "/Drums/" (letter case ignored).
bool IsDrumsFolderPath(const std::string& folder);
// A folder with a trailing '/'.
std::string AddSlash(const std::string& folder);

// "DATA/StyleLocation.Ini" of the program folder: "StyleLocation=" + folder.
std::string ReadStyleLocationIni();
bool WriteStyleLocationIni();

}  // namespace vx
