#pragma once
// Settings and per-song values that the song files read and write: the sysex
// banks and the per-song settings record's fields that a song file carries.
#include <cstdint>
#include <string>

#include "settings/program_start.h"  // WaveBankFileName, CurrentSongFile

namespace vx {

constexpr int kSysexBankCount = 24;
constexpr int kSysexBankNameLength = 25;

struct TSysexBank {
  std::string Name;  // at most 25 characters; 25 "-" = empty bank
  int32_t Size = 0;  // bytes held in the bank's temporary file
  bool SendOnLoad = false;
  uint8_t Port = 1;
};
// The name of an empty bank: 25 "-".
const std::string& EmptySysexBankName();
void ResetSysexBank(TSysexBank& bank);
// Temp folder + "TMPBNK" + bank number + ".SYX".
std::string SysexBankFileName(int bank);

// Song files follow the settings file's switches directly (settings/
// ini_variables.h): LoadMixerSettings, SaveMixerSettings,
// StoreWaveBankFileName, ReadWaveBankFileName, ConvertToFavoritePPQ and
// FavoritePPQ, as Options > Preferences sets them.

constexpr int kPortPatchListBlockSize = 656;

// The per-song settings fields that song files carry.
struct TSongFileSettings {
  int32_t MostTextEventsTrack = 0;
  int32_t MostTextEventsCount = 0;
  int32_t ClipboardChordCount = 0;
  bool PluginStateLoaded = false;
  std::string AudioDrumStyleName;
  uint8_t PortPatchLists[kPortPatchListBlockSize] = {};
  int32_t SongValue1 = 0;
  int32_t SongValue2 = 0;
  uint8_t SongValueByte = 0;
  // The text an accompaniment song carries in its options, and that it had one.
  std::string AccompSongText;
  bool AccompSongTextSet = false;
};

struct TSongFileVars {
  // Banks 1..24 (index 0 unused).
  TSysexBank SysexBanks[kSysexBankCount + 1]{};

  // The metronome byte that only a song file keeps.
  uint8_t MetronomeFileByte = 0;
  // The sync option byte stored with the sync-out settings.
  uint8_t SyncOptionByte = 0;
  TSongFileSettings SongFileSettings{};

  // Per track 1..48 the chosen patch-name list (0 = the default list).
  uint8_t TrackPatchListChoice[49]{};
};
extern TSongFileVars SongFileVars;

// Index (from 1) of the first loaded patch-name list of that exact name, 0
// when none; and the name of a list (through the settings hooks).
int PatchListIndexByName(const std::string& name);
std::string PatchListNameOf(int index);

void ResetSongFileSettings();

}  // namespace vx
