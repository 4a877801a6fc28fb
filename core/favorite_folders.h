#pragma once
// The favourite and recent folders that the file dialogs feed: a small record
// kept in "FavoriteFolders.txt" in the settings folder, one folder a line,
// "F " before a favourite and "R " before a recent folder (newest first).
// The performance windows' folder chooser reads the same record.
#include <string>
#include <vector>

namespace vx {

constexpr size_t kRecentFolderLimit = 25;
constexpr size_t kFavoriteFolderLimit = 25;

struct TFavoriteFoldersRec {
  std::vector<std::string> Favorites;
  std::vector<std::string> Recent;
};
extern TFavoriteFoldersRec FavoriteFolders;

std::string FavoriteFoldersPath();
// Loads the record; a missing or unreadable file gives an empty one. Lines of
// other forms, folders longer than 255 bytes and entries beyond the limits
// are skipped.
void LoadFavoriteFolders();
// Puts the folder (kept with a final '/') at the top of the recent folders,
// removing an older entry of it; at most 25 entries.
void AddRecentFolder(const std::string& folder);
// Writes the record through a temporary file; false when it failed.
bool SaveFavoriteFolders();

}  // namespace vx
