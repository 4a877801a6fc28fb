#pragma once
// Install routines of hook tables whose slots are served by several layers:
// each fills every slot of its one table. Part of InstallProgramHooks, but
// for the main window's start-up services, which main() installs with the
// command line.
#include <string>
#include <vector>

namespace vx {

// Every start-up service of the main window, with the command line's
// parameters (from the first after the program's name).
void InstallMainFormServices(const std::vector<std::string>& commandLine);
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
// The plug-in host's calls for the song files, undo, the track operations
// and the audio engine, and the host window's refresh when its groups change.
void InstallPluginHostHooks();
// The soft-synth scheduler's way into the synths' timed queues and the
// Tracks window's gain envelopes.
void InstallSoftSynthScheduleHooks();
// What the song files reach above them: the comments window, the save's
// progress window, the jukebox's quiet, the audio realign and overviews, the
// audio format converter and the volume nodes.
void InstallSongFileHooks();

}  // namespace vx
