#pragma once
// The jukebox list file (".JUK": "VXJUK100", the play-list text, a NUL) and
// the file-type filters of the jukebox's and the Load Scrap command's open
// dialogs.
#include <string>

namespace vx {

constexpr char kJukeboxMagic[9] = "VXJUK100";

// Fills JukeboxListText; FileIOError holds the I/O result. A file without the
// magic is refused (message 376) and leaves the list as it was; a body beyond
// the list's 100,000 bytes is cut there.
void LoadJukeboxList(const std::string& FileName);
// Writes the list (replacing the file only after a complete write).
void SaveJukeboxList(const std::string& FileName);

void BuildScrapFileFilter(std::string& Filter);
void BuildSongFileFilter(std::string& Filter);

}  // namespace vx
