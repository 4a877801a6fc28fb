#pragma once
// The progress window of a song save: a save that copies audio into the file
// shows it at once, its bar following the audio bytes copied; any other write
// shows it once it has run for SaveProgressDelayMs. Its Cancel button stops
// the save after the track being written (the song file is then left as it
// was).
#include <cstdint>

namespace vx {

extern int32_t SaveProgressDelayMs;

// A song file's write begins and ends; whether its window was asked to cancel
// (during a write, or of the write that ended last).
void SaveBegins(bool copiesAudio, bool clipboard);
void SaveEnds();
bool SaveCancelled();
void SaveProgressBytes(uint32_t bytes);

}  // namespace vx
