#pragma once
// The Tracks window's live levels as the block mix feeds them: the block's
// time in song milliseconds, then each audio track's block peaks. The
// Tracks window installs them at start-up; the calls run on the mixing
// thread and write only atomic cells.
#include <cstdint>

namespace vx {

struct TTracksLiveLevelHooks {
  // The window exists and shows its meters (read on the mixing thread).
  bool (*Shown)() = nullptr;
  void (*SetPosition)(int64_t ms) = nullptr;
  // Peaks 0..32767 of track 1..48; the flags say which side they are for.
  void (*AddAnAudioVULevel)(int32_t track, int32_t ltPeak, int32_t rtPeak, bool includeLeft,
                            bool includeRight) = nullptr;
};
extern TTracksLiveLevelHooks TracksLiveLevelHooks;

}  // namespace vx
