#pragma once
// Folders of the program on Linux. Each folder name ends with '/'.
//   program folder  $XDG_DATA_HOME/vxw/    (files the program keeps for the user)
//   settings folder $XDG_CONFIG_HOME/vxw/  (configuration files)
//   temp folder     $XDG_RUNTIME_DIR/vxw/ or ${TMPDIR:-/tmp}/vxw-<uid>/, mode
//                   0700; when that folder is not the user's own and private
//                   (another user made it, or others may write it), a fresh
//                   private one beside it (mkdtemp), removed at the end of
//                   the run
//   resource folder the read-only files shipped with the program
// VXW_HOME, when set, replaces all of them with folders below it.
#include <string>

namespace vx {

std::string ProgramFolderPath();
std::string SettingsFolderPath();
std::string DataFolderPath();
std::string TempFolderPath();
std::string ResourceFolderPath();
// The private (0700) audio temp folder: region files, undo copies, scratch
// audio files and the recovery song. Its subfolder "vxw-audio" of the folder
// the user chose for audio when that is set and the subfolder is the user's
// own, else below the data folder.
std::string AudioTempFolderPath();
// Where the user's audio folder comes from (it returns empty for none).
void SetAudioFolderSource(std::string (*source)());
// Creates a new empty file of a unique name "<folder><stem>-XXXXXX<ext>" and
// returns its path; empty when the folder cannot hold it.
std::string CreateUniqueTempFile(const std::string& folder, const std::string& stem, const std::string& ext);

// Creates the folder and its parents when missing; true when it exists after.
bool EnsureFolder(const std::string& folder, unsigned mode = 0755);

// Folder of the running executable, with a trailing '/'.
std::string ExecutableFolderPath();

}  // namespace vx
