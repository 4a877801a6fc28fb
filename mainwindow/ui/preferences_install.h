#pragma once
// The Preferences dialog's calls into the program, and the audio format
// change that follows every song load, new song and audio settings change.
#include <string>

namespace vx {

// Brings the audio devices and the plug-in host in line with the song's
// format; the JACK driver is stopped around the change and started again.
void ApplyAudioFormatChange();

// Fills PreferencesHooks. Part of InstallProgramHooks.
void InstallPreferences();
// The chosen, loaded JACK driver the settings file keeps; empty when none.
std::string ChosenAsioDriverName();

}  // namespace vx
