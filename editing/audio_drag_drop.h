#pragma once
// Dropping a dragged range of an audio track: the range From..Thru of the
// source track is cut (move) or copied (copy) to the song clipboard and
// pasted at the drop time on the destination track, overwriting or merging,
// under one undo level. Used by the audio edit window's Ctrl-drag and its
// "Copy/Move Current Event" command.
#include <cstdint>

namespace vx {

// editMode: 1 move and overwrite, 2 move and merge, 3 copy and overwrite,
// 4 copy and merge. includeEvents/includeNodes as the drag-drop dialog's
// boxes. True when dropped; false after its message, with the song as it
// was (a refused undo level, a disk guard, a copy that came out short).
bool DropAudioRange(int32_t srcTrack, int32_t dstTrack, uint8_t editMode, int32_t dropFrom, bool includeEvents,
                    bool includeNodes);

}  // namespace vx
