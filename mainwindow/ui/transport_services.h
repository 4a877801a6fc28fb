#pragma once
// Connects the transport to the editing operations: edits that change the
// lists while the song plays hold the engine with its own wait, stop through
// StopPlayback and hand the new lists over with AssignAllTrackPointers; and
// fills the transport's services (the take's questions and audio commands,
// the window states playback depends on) in this one place.
namespace vx {

// Call once at start-up, after InitProgram.
void InstallTransportServices();

}  // namespace vx
