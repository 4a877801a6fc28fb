#pragma once
// Writing the song, or the song clipboard, as a native song file. The file is
// written beside the target under a temporary name and takes the target's
// name only after a complete write, so a failed or cancelled save never
// leaves a half-written file in place of a good one.
#include <string>

namespace vx {

// True when the file was written; FileIOError holds the first error otherwise.
bool SaveSEQFile(const std::string& FileName, bool SaveScrap);

// A slot holds something worth storing (events, or settings that differ from
// a new track's; in clipboard mode clipboard events or a name).
bool IsTrackSlotUsed(int slot, bool clipboard);
int CountUsedTrackSlots(bool clipboard);

}  // namespace vx
