#pragma once
// The bounds of a song's time line.
#include <cstdint>

namespace vx {

// The last tick a song reaches (24 bits).
constexpr int32_t kMaxSongTick = 16777215;

}  // namespace vx
