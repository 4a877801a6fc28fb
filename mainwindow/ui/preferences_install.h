#pragma once
// The Preferences dialog's calls into the program, and the audio format
// change that follows every song load, new song and audio settings change.

namespace vx {

// The plug-in host's side of the format change: per-track input channels and
// names, group formats for the driver (asio true: the JACK driver). Empty
// until the plug-in host is installed; the change then only sets the device
// bits, restarts the driver and sends the master tuning.
struct TAudioFormatHostHooks {
  void (*ApplySongFormat)(bool asio) = nullptr;
};
extern TAudioFormatHostHooks AudioFormatHostHooks;

// Brings the audio devices and the plug-in host in line with the song's
// format; the JACK driver is stopped around the change and started again.
void ApplyAudioFormatChange();

// Fills PreferencesHooks and the settings file's driver-name slot. Part of
// InstallProgramHooks.
void InstallPreferences();

}  // namespace vx
