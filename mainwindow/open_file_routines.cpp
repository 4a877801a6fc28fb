/*
 * Helpers around loading a song: sending stored sysex banks to their window, scanning tracks for
 * MIDI notes, and choosing or clearing file names on disk. The routines do not call one another.
 * TempLoadFileName and DeleteTempLoadFiles belong together through the program folder and the name
 * prefix, so a change to either must be made in both.
 */
#include "mainwindow/open_file_routines.h"

#include <filesystem>
#include <system_error>

#include "mainwindow/main_window_state.h"
#include "platform/paths.h"
#include "settings/song_file_settings.h"
#include "song/event_list.h"
#include "song/shared_globals.h"

namespace vx {

void SendAutoSysexBanks() {
  if (MainWin.SysexWindowHandle == NullWindow) return;
  for (int slot = 1; slot <= kSysexBankCount; ++slot)
    if (SongFileVars.SysexBanks[slot].Size > 0 && SongFileVars.SysexBanks[slot].SendOnLoad)
      SendMessage(MainWin.SysexWindowHandle, WM_USER + 3, static_cast<WPARAM>(slot), 0);
}

bool SongHasMidiNotes() {
  if (TotalEventCount == 0 || !Song.TrackVars) return false;
  const int highest = std::min<int>(Song.TrackVars->LastUsedTrack, kSongTrackCount);
  for (int t = 1; t <= highest; ++t) {
    if (Song.TrackVars->TrackType[t] != 1 || Song.TrackVars->EventCount[t] == 0) continue;
    // The tail pointer ends the walk, so the tail's own next is not followed.
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = (e == Song.TrackEventTails[t]) ? nullptr : e->next)
      if ((e->EventType & 0x90) == 0x90) return true;
  }
  return false;
}

std::string UniqueNumberedName(const std::string& fileName) {
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) return fileName;
  std::filesystem::path p(fileName);
  const std::string ext = p.extension().string();
  const std::string stem = (p.parent_path() / p.stem()).string();
  // With "take.wav" present the first candidate is "take_0.wav", then "take_1.wav".
  for (int n = 0; n <= 1000000; ++n) {
    std::string candidate = stem + "_" + std::to_string(n) + ext;
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
  return fileName;
}

std::string TempLoadFileName() { return ProgramFolderPath() + "TempLoad1234.wav"; }

void DeleteTempLoadFiles() {
  std::error_code ec;
  const std::string folder = ProgramFolderPath();
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // Prefix (12) and extension (4) make 16 characters, so "TempLoad1234.wav" itself is the
    // shortest match.
    if (name.rfind("TempLoad1234", 0) == 0 && name.size() >= 16 &&
        name.compare(name.size() - 4, 4, ".wav") == 0 && entry.is_regular_file(ec))
      std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace vx
