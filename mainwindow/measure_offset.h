#pragma once
#include <cstdint>

namespace vx {

// Sets the song's bar-number offset (-99..99), kept in the song's options and
// saved with it. A negative offset makes lead-in bars before bar 1, so the
// chorus bars move past them.
void SetMeasureOffset(int16_t offset);

}  // namespace vx
