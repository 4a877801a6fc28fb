/*
 * Clears leftover temporary audio files by matching each name in the audio temp folder against a
 * strict pattern.
 */
#include "audiowork/editing/audio_editing_install.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "audiowork/editing/audio_regions.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/temp_wave_files.h"
#include "audiowork/editing/undo_overviews.h"
#include "platform/paths.h"
#include "transport/recorded_takes.h"
#include "songfiles/song_file_names.h"

namespace vx {

namespace {

bool IsTempAudioFileName(const std::string& name) {
  if (name == kRecoverySongName) return true;
  // Six characters is the shortest match, as in "#1.WAV"; the extension test is case-sensitive.
  if (name.size() < 6 || name[0] != '#') return false;
  const std::string ext = name.substr(name.size() - 4);
  if (ext != ".WAV" && ext != ".OVU") return false;
  // Drops the leading "#" and the four extension characters: "#123.WAV" leaves "123".
  const std::string digits = name.substr(1, name.size() - 5);
  if (digits.empty()) return false;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

void DeleteTempAudioFiles() {
  const std::string folder = AudioTempFolderPath();
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (!IsTempAudioFileName(name)) continue;
    // The folder path has to end with a separator, as none is added here.
    const std::string path = folder + name;
    struct stat st {};
    // lstat does not follow symbolic links, so links and directories with a matching name stay in
    // place.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(d);
}

}  // namespace vx
