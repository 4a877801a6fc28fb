#pragma once
// The position that is heard now while the song plays: the engine's play
// position runs ahead of the sound by the notification delay.
#include <cstdint>

namespace vx {

// The play position at which the current playback began (set by the transport).
extern int32_t PlayStartTick;

// The audible play position in ticks; never below PlayStartTick while the
// delayed position is computed, never below 0.
int32_t CurrentPlayTick();

}  // namespace vx
