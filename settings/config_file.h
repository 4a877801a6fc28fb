#pragma once
// The binary configuration file "VXPA.CFG" in the settings folder: a magic,
// the track sheet's column widths, eighteen audio-format slots, the default
// drum map and the whole MainOptions record, 18,528 bytes little-endian.
#include <array>
#include <cstdint>
#include <string>

#include "settings/main_options.h"

namespace vx {

constexpr uint32_t kConfigFileSize = 18528;
constexpr uint32_t kConfigTrackWidthsOffset = 8;
constexpr uint32_t kConfigSlotsOffset = 68;
constexpr uint32_t kConfigDrumMapOffset = 212;
constexpr uint32_t kConfigMainOptionsOffset = 230;
extern const char kConfigMagic[9];  // "VXCFG102"

// The MME output's DMA size and offset for one audio format code.
struct TConfigSlot {
  int32_t DmaSize = 0;
  int32_t DmaOffset = 0;
};

// Values taken from MainOptions when the file is read.
extern double PrintLeftMargin;
extern double PrintRightMargin;

struct TConfigFileState {
  std::array<uint16_t, 30> TrackFieldWidths{};
  std::array<TConfigSlot, 18> ConfigSlots18{};
  std::array<uint8_t, 18> DefaultDrumMap{};
  int16_t MeasureOffsetCopy = 0;
  uint8_t CountInBarCount = 1;

  // The configuration files are written (cleared by "CONFIGFILESLOCATION=NONE").
  bool SettingsSaveEnabled = true;
};
extern TConfigFileState ConfigVars;

// Start values of everything this file holds (MainOptions included).
void SetConfigDefaults();

std::string GetConfigFileName();
// Reads the file into the records; true when a valid file was read. A missing
// file changes nothing silently; a foreign magic or an option out of range is
// refused with a message and MainOptions keeps its values.
bool ReadConfigFile();
// Saves the flash-message log, then writes the file when SettingsSaveEnabled.
void WriteConfigFile();

// The file image of the current values.
std::string BuildConfigImage();

}  // namespace vx
