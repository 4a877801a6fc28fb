#pragma once
// The progress window of a long song save: it appears once a save has run for
// SaveProgressDelayMs, and its Cancel button stops the save after the track
// being written (the song file is then left as it was).
#include <cstdint>

namespace vx {

extern int32_t SaveProgressDelayMs;

void InstallSaveProgress();

}  // namespace vx
