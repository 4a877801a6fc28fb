#pragma once
// Pasting the song clipboard's audio tracks at a tick, one or more times:
// every affected audio slot is rebuilt from copies of its parts before and
// after the pasted block and copies of the clipboard's regions, each with a
// new file. All copies are made before anything changes, so a paste that
// fails (disk full) leaves the song, its files and the undo history as they
// were. Main thread only; the caller opened the undo level (withUndo).
#include <cstdint>

namespace vx {

// mode: 1 overwrite, 2 gap on the selected tracks, 3 gap on all tracks,
// 4 merge (the pasted audio is mixed with what lies there). pasteNodes: the
// clipboard's volume and gain nodes come along with its audio.
bool PasteAudio(int32_t atTick, int32_t endTick, int32_t mode, int32_t repeat, bool oneTrack, bool withUndo,
                bool pasteNodes = true);

}  // namespace vx
