#pragma once
// The ".BIN" lines of a generation reply: wave-instruction files of the audio
// parts ("VivoHNBass_WI.BIN" ... "VivoHNSoloist_WI.BIN") and the per-bar
// volume table "VBA.BIN" (8 rows of 2,002 signed 16-bit volume codes).
#include <cstdint>
#include <string>
#include <vector>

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
// A Selfpart's track name: the name without its first "\Options.txt", every
// "\" made "-".
std::string SelfpartTrackName(const std::string& name);

// 10^(dB/20); 0 at -96 dB and below.
double VolumeCodeGain(int16_t code);

struct TAudioPartWindow;

// The song range a generated audio part is rendered for, in song ticks.
struct TAudioRenderWindow {
  int32_t LastBar = 0;       // the last bar the part covers (ending bars included)
  int32_t BaseTick = 0;      // first tick of the section's first bar
  int32_t EndTick = 0;       // from BaseTick: the last tick of the part
  int LeadInBars = 2;        // generator lead-in bars the instructions begin with
  int32_t StartTick = 0;     // where the section begins in the song
  int VBAOffset = 2;         // volume-table column of the part's first measure, minus two
  int32_t DialogFrom = 0;    // where the audio is placed
  int32_t DialogThru = 16777215;  // 16,777,215: no end
  int32_t GainCount = 0;     // bars whose gains apply
};
// Computes the window of the section from the song's bars (MeasureToTick).
TAudioRenderWindow AudioRenderWindow(const TAudioPartWindow& w);
// The gain factors of measures 1 .. min(2000, count + 1) of the part's row.
std::vector<double> BarGains(int part, int32_t count, int vbaOffset);

}  // namespace vx
