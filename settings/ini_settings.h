#pragma once
// The settings file "VXW.INI" in the settings folder: the MIDI and audio
// ports in use and the options of the windows, the engine and the audio side,
// as text in fourteen sections of a fixed order. Reading it opens the MIDI
// ports it lists (through the port hooks of settings_hooks.h).
#include <cstdint>
#include <string>

namespace vx {

std::string GetIniFileName();

// Reads the file, opens the MIDI ports it lists and sets the variables; true
// when the file was read and every listed MIDI device was found. With
// portsOnly, reading ends at the audio input or ASIO section header.
bool ReadIniSettings(bool portsOnly);
// Writes the whole file when SettingsSaveEnabled.
void WriteIniSettings();

// The value of a key line: `current` when the line does not start with the
// key (compared in upper case; the key ends with "=") or holds no number,
// `fallback` when the number lies outside min..max, else the number rounded
// to the nearest integer (halves to even).
int64_t ReadIniInt(const std::string& line, const std::string& key, int64_t current, int64_t fallback, int64_t max,
                   int64_t min);
// The handler of "TempWavPath=" lines.
void ReadTempWavPath(const std::string& line);

}  // namespace vx
