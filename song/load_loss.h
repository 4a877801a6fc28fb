#pragma once
// What the load of the song left out. A reader that could not hold all of a
// file (too many tracks, too big, damaged data, parts or items past the
// program's limits, audio past its size limit) marks the song with the file
// and what it dropped; a save over that file then asks first, since it would
// write the song without what was left out. A Save As to another name, New
// and the next full load clear the mark.
#include <string>

namespace vx {

struct TLoadLoss {
  std::string Source;  // the file the song was loaded from; empty for the clipboard
  std::string What;    // what was left out, for the question ("; " between items)
};

// The song's mark; empty What when the load kept everything.
extern TLoadLoss SongLoadLoss;

// Adds an item to the mark of a load from `source` (a mark of another source
// is replaced).
void NoteLoadLoss(const std::string& source, const std::string& what);
void ClearLoadLoss();
// A save to `target` would overwrite the file whose load left something out.
bool SaveWouldLoseLoadedData(const std::string& target);

}  // namespace vx
