#pragma once
// The audio side following the MIDI clock or MTC (main thread).
#include <cstdint>

#include "song/song.h"

namespace vx {

// Under MIDI clock or MTC sync the audio follows the engine: what 0 asks is a
// jump to tick (the tracks chased there, the audio restarted from it), what
// 1 asks is the start once the sync has locked (audio input and output run).
// Nothing with internal sync.
void ChaseAudioTime(int32_t what, int32_t tick, TSong& song = Song);

}  // namespace vx
