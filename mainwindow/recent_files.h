#pragma once
// The five most recently used song files (entry 1 is the newest), shown at
// the bottom of the File menu and read and written with the INI settings.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

struct TRecentFiles {
  static constexpr int kMax = 5;
  std::array<std::string, kMax> Entries;  // Entries[0] is entry 1
  uint8_t Count = 0;
};
extern TRecentFiles RecentFiles;

// Redraws the menu entries after a change; empty: no menu.
extern void (*RefreshRecentMenuHook)();

// Puts the name at the top: an existing entry (same letters and case) moves
// up, a new one pushes the oldest out of a full list. Nothing for an empty
// name or while a batch conversion runs.
void AddToRecentFiles(const std::string& name);
// The caption of menu entry k (1-based): "&k: name".
std::string RecentMenuCaption(int k);
// What the settings file reads and writes: the number of entries, and the
// names oldest first, so that adding them back in order restores the list.
int RecentFileTotal();
std::vector<std::string> RecentFileNamesOldestFirst();

}  // namespace vx
