#pragma once
// Connects the transport to the editing operations: edits that change the
// lists while the song plays hold the engine with its own wait, stop through
// StopPlayback and hand the new lists over with AssignAllTrackPointers; and
// a kept take saves the recovery song with the native song writer.
namespace vx {

// Call once at start-up, after InitProgram.
void InstallTransportServices();

}  // namespace vx
