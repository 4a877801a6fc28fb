#pragma once
// Start-up of the plug-in host: creates the program's host (plug-in
// enumeration mode 1) and fills every hook through which the song files,
// undo, the transport, the audio engine, the engine library's soft-synth
// callback and the soft-synth scheduler reach it.
namespace vx {

void InstallPluginHost();

// Whether soft-synth events still wait: note-offs in the scheduler's pool or
// messages in the queue of a streaming synth group. A mixdown renders on
// until none is left.
bool SoftSynthEventsPending();

}  // namespace vx
