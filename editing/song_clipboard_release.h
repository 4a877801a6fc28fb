#pragma once
// Emptying the song clipboard, which frees its events the way the range
// commands do.
#include "song/song_clipboard.h"

namespace vx {

// Frees the event lists of every clipboard slot (the audio regions of audio
// slots with their files), clears the slots' track kinds and the counts.
void ClearSongClipboard();

}  // namespace vx
