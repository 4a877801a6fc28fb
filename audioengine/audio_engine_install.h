#pragma once
// The audio engine's part of the program's start-up and end: the audio I/O
// thread, the device scan (one clear message when there is no device), the
// driver list and every hook the other subsystems reach the audio side by.
#include <string>

namespace vx {

void InstallAudioEngine();
// The driver the settings file names, started when it is to run all the time.
void LoadStoredAsioDriver(const std::string& name);
// The driver's sample rate, else the song's.
double DriverRate();
// Stops output and the driver and ends the audio thread (the program's end).
void ShutdownAudioEngine();

}  // namespace vx
