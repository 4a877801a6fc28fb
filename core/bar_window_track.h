#pragma once
// The track the bars window is given: the main window's current track as it
// was when the big piano's displayed track last changed.
#include <cstdint>

namespace vx {

extern int32_t BarWindowTrack;

}  // namespace vx
