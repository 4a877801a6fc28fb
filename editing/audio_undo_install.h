#pragma once
// Connects the undo history with the audio undo data: the history measures,
// frees and reloads the audio of its levels, and the audio edits store slot
// lists into the level the current edit opened.
#include <string>

namespace vx {

void InstallAudioUndo();

// Before a save replaces fileName: regions of undo levels and of the song
// clipboard whose audio lies inside it get files of their own.
bool KeepUndoAndClipboardRegionsOutsideFile(const std::string& fileName);

}  // namespace vx
