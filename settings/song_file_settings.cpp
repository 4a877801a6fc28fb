/*
 * Gives sysex banks and per-song fields their empty values and passes patch-list lookups on to the
 * patch-name code.
 */
#include "settings/song_file_settings.h"

#include "platform/paths.h"
#include "settings/patch_names.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TSongFileVars SongFileVars;
int PatchListIndexByName(const std::string& name) { return FindPatchListByName(name); }
std::string PatchListNameOf(int index) { return PatchListName(index); }

const std::string& EmptySysexBankName() {
  static const std::string name(kSysexBankNameLength, '-');
  return name;
}

// Resets only the record; the bank's temporary file is not touched.
void ResetSysexBank(TSysexBank& bank) {
  bank.Name = EmptySysexBankName();
  bank.Size = 0;
  bank.SendOnLoad = false;
  bank.Port = 1;
}

std::string SysexBankFileName(int bank) { return TempFolderPath() + "TMPBNK" + std::to_string(bank) + ".SYX"; }

// MetronomeFileByte, SyncOptionByte and TrackPatchListChoice keep their values here.
void ResetSongFileSettings() {
  for (auto& b : SongFileVars.SysexBanks) ResetSysexBank(b);
  SongFileVars.SongFileSettings = TSongFileSettings{};
}

}  // namespace vx
