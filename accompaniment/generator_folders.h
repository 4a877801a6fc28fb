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
  // The folder review question: 1 Yes, 2 No, 3 "No, and do not ask this
  // question again" (no Cancel).
  int (*AskReviewFolders)(const std::string& question) = nullptr;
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

// The shared data folder of the user's programs ($XDG_DATA_HOME, or VXW_HOME
// when set), where the accompaniment program leaves its folder locations.
std::string SharedDataFolder();
// "Ticket/Harmonova Folder Locations.txt" of the shared data folder: lines
// with "HNLOCATION=", "DRUMSLOCATION=" or "VIVOPARTSLOCATION=" and a folder,
// written by the accompaniment program's installer and by the program when
// it runs.
std::string FolderLocationsFile();
// Fills the folders that are empty, or missing and not on removable media,
// from the folder-locations file; the generator folder only when the current
// one is not valid.
void FindFoldersFromInstalledLocations();
// Compares the stored folders with the folder-locations file and offers to
// take those that differ and exist (a folder not set or missing is taken
// without asking). The review question is asked at most once per run of the
// comparison, and not at all once answered "do not ask again" unless Ctrl or
// Shift is held down.
void CompareGeneratorFolderTicket();
// Start-up (the kept generator folder already read): the comparison with the
// folder-locations file, then the folders dialog (defaults derived first) at
// a first start (`firstStart`: no configuration file was there to read) or
// when the generator folder is not valid or a library folder is not set or
// missing.
void CheckGeneratorFoldersAtStartUp(bool firstStart);

// The user's own Selfparts: "Selfparts/" of the program folder (the user's
// data folder, never the installed program's). Saved takes go there; the
// accompaniment program looks there before the Selfparts it ships.
std::string UserSelfpartsFolder();

// "DATA/StyleLocation.Ini" of the program folder: "StyleLocation=" + folder.
std::string ReadStyleLocationIni();
bool WriteStyleLocationIni();

}  // namespace vx
