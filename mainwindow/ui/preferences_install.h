#pragma once
// The Preferences dialog's calls into the program, and the audio format
// change that follows every song load, new song and audio settings change.

namespace vx {

// Brings the audio devices and the plug-in host in line with the song's
// format; the JACK driver is stopped around the change and started again.
void ApplyAudioFormatChange();

// Fills PreferencesHooks and the settings file's driver-name slot. Part of
// InstallProgramHooks.
void InstallPreferences();

}  // namespace vx
