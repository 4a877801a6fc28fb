#pragma once
// Regions and the saved song file: after a save stored the regions' audio
// inside the song file, the regions are pointed at it and their temporary
// files erased; before a save replaces a song file, regions kept elsewhere
// (undo levels, the song clipboard) whose audio lies inside that file get
// files of their own, so replacing it loses nothing.
#include <string>

#include "core/shared_records.h"

namespace vx {

// Every song region the last save stored (NewOffset not 0) now lives in
// songFile; temporary files it owned are erased.
void RebindAudioEventsToSavedSong(const std::string& songFile);
// Copies the audio of each region of first..last that lies inside fileName
// into a temporary file of its own. False when a copy came out short (the
// regions copied so far keep their new files; the rest are unchanged).
bool GiveRegionsOwnFiles(EvPntr first, EvPntr last, const std::string& fileName);
// The same for the song clipboard's slots.
bool GiveClipboardRegionsOwnFiles(const std::string& fileName);

}  // namespace vx
