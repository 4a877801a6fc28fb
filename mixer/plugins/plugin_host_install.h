#pragma once
// Start-up of the plug-in host: creates the program's host (plug-in
// enumeration mode 1) and fills every hook through which the song files,
// undo, the transport, the audio engine, the engine library's soft-synth
// callback and the soft-synth scheduler reach it.
namespace vx {

void InstallPluginHost();

}  // namespace vx
