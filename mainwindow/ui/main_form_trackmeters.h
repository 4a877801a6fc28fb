#pragma once
// The Tracks window's level meters and live recording display as the main
// window feeds them: the played and recorded notes of the engine's
// notifications, the audio block mix's levels, the input meter's levels
// while recording, and the 100 ms draw the main timer posts.
#include <cstdint>

namespace vx {

// Part of InstallTrackMenusAndNodes.
void InstallTrackMeters();
// The main timer: WM_USER+105 to the Tracks window when its draw is due.
void PostTracksVUDraw();
// The input meter's level (its lit segments, 0..25) of one input buffer.
void TracksRecordedInputLevel(int32_t level);

}  // namespace vx
