#pragma once
// The riffs a generation run leaves for the riff chooser: up to seven
// alternatives for the current track, each with its name, time range and
// Vivopart number, rendered as RIFF#<k>.WAV (RIFF#<k>R.WAV for a stereo
// riff's right channel) in the program folder. The generator fills the
// record; the program's start-up installs the import of a riff.
#include <array>
#include <cstdint>
#include <string>

namespace vx {

constexpr int kMaxRiffs = 7;

struct TRiffSourceRec {
  int32_t Count = 0;  // riffs 1..Count
  std::array<std::string, kMaxRiffs + 1> Names;
  std::array<int32_t, kMaxRiffs + 1> StartTick{}, EndTick{}, VivopartNumber{};
};
extern TRiffSourceRec RiffSource;

struct TRiffHooks {
  // Imports riff k into the current track; false when it could not be had.
  bool (*ImportRiffChoice)(int32_t riff) = nullptr;
  // The Vivosheet notation track made with a Vivopart's audio track (0: none).
  int32_t (*FindVivosheetTrackForVivopart)(int32_t number) = nullptr;
  // Generates riff k's Vivosheet part into a track.
  void (*GenerateRiffVivosheet)(int32_t riff, int32_t track) = nullptr;
  // The main window's Stop button, which Space presses while a riff plays.
  void (*PressStopButton)() = nullptr;
};
extern TRiffHooks RiffHooks;

// The file of riff k (1..7); right: its right channel.
std::string RiffWaveFile(int32_t riff, bool right);
// Erases every riff file that exists.
void DeleteRiffWaveFiles();
// A riff number from outside (a window message) is one of 1..7.
inline bool ValidRiffNumber(int64_t riff) { return riff >= 1 && riff <= kMaxRiffs; }

}  // namespace vx
