#pragma once
// The ".BIN" lines of a generation reply: wave-instruction files of the audio
// parts ("VivoHNBass_WI.BIN" ... "VivoHNSoloist_WI.BIN") and the per-bar
// volume table "VBA.BIN" (8 rows of 2,002 signed 16-bit volume codes).
#include <cstdint>
#include <string>

namespace vx {

constexpr int kBarVolumeRows = 8;
constexpr int kBarVolumeColumns = 2002;
extern int16_t BarVolumeTable[kBarVolumeRows][kBarVolumeColumns];

// The key of a ".BIN" line's file: its name without folder and extension.
std::string GeneratedAudioKey(const std::string& file);
// Part 1..7 of a part key, 0 for "VBA" (any letter case), -1 for any other.
int GeneratedAudioPartOfKey(const std::string& key);
// Reads the table in one block; false when the file is short or unreadable
// (the table keeps what was read).
bool LoadBarVolumeTable(const std::string& file);
// 0 for 0, v x 0.4724409 below 0, v / 21.17 above, whole decibels (halves to even).
int VolumeCodeToDB(int16_t code);

}  // namespace vx
