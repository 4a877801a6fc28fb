#pragma once
// Install routines of hook tables whose slots are served by several layers:
// each fills every slot of its one table. Part of InstallProgramHooks.
namespace vx {

// The MIDI set-up dialog's calls: port-name refreshes, the latency dialog
// and the plug-in host's default synth.
void InstallDriverSetupHooks();
// The generation's audio parts: the drum track and the rendered parts.
void InstallGeneratedAudioHooks();
// What a load reaches above the loader: the other file types' importers, the
// video and karaoke windows, the accompaniment, and the windows' refresh.
void InstallLoadFileHooks();
// What the settings file reaches above it: the control surface, the audio
// ports and driver, the recent files, the windows that show read settings,
// the song saver and undo, and the plug-in host's thru callback. Every slot
// but the remote partner window, which nothing registers.
void InstallSettingsHooks();

}  // namespace vx
