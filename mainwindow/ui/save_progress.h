#pragma once
// The progress window of a long song save: it appears once a save has run for
// SaveProgressDelayMs, and its Cancel button stops the save after the track
// being written (the song file is then left as it was).
#include <cstdint>

namespace vx {

extern int32_t SaveProgressDelayMs;

// A song file's write begins and ends; whether its window was asked to cancel
// (during a write, or of the write that ended last).
void SaveBegins();
void SaveEnds();
bool SaveCancelled();

}  // namespace vx
