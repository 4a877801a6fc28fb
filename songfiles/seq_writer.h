#pragma once
// Writing the song, or the song clipboard, as a native song file. The file is
// written beside the target under a temporary name and takes the target's
// name only after a complete write, so a failed or cancelled save never
// leaves a half-written file in place of a good one.
#include <string>

#include "song/song.h"

namespace vx {

// True when the file was written; FileIOError holds the first error otherwise.
// The new file keeps the mode of the file it replaces.
bool SaveSEQFile(const std::string& FileName, bool SaveScrap, const TSong& song = Song);
// Writes the song into a new file beside FileName under a name no other file
// has, and leaves it there for the caller to put in place; its path, or ""
// when the write failed (FileIOError holds the code, the user was told of
// any error but a stop).
std::string SaveSEQFileBeside(const std::string& FileName, bool SaveScrap, const TSong& song = Song);

// A slot holds something worth storing (events, or settings that differ from
// a new track's; in clipboard mode clipboard events or a name).
bool IsTrackSlotUsed(const TSong& song, int slot, bool clipboard);
int CountUsedTrackSlots(const TSong& song, bool clipboard);

}  // namespace vx
