#include "core/favorite_folders.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core/file_paths.h"
#include "core/folders.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace vx {

TFavoriteFoldersRec FavoriteFolders;

std::string FavoriteFoldersPath() {
  EnsureFoldersInitialised();
  return SettingsFolder + "FavoriteFolders.txt";
}

void LoadFavoriteFolders() {
  FavoriteFolders = {};
  std::ifstream in(FavoriteFoldersPath(), std::ios::binary);
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    // Every CR at the line's end goes (a file converted to Windows line ends
    // twice has two): one left on the folder would be lost on the next save,
    // so the folder would not read back the same.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 3 || line[1] != ' ') continue;
    std::string folder = line.substr(2);
    if (folder.size() > ShortStringMax) continue;
    if (line[0] == 'F' && FavoriteFolders.Favorites.size() < kFavoriteFolderLimit)
      FavoriteFolders.Favorites.push_back(folder);
    else if (line[0] == 'R' && FavoriteFolders.Recent.size() < kRecentFolderLimit)
      FavoriteFolders.Recent.push_back(folder);
  }
}

void AddRecentFolder(const std::string& folder) {
  const std::string f = WithSlash(folder);
  if (f.empty() || f.size() > ShortStringMax || f.find('\n') != std::string::npos) return;
  auto& r = FavoriteFolders.Recent;
  r.erase(std::remove(r.begin(), r.end(), f), r.end());
  r.insert(r.begin(), f);
  if (r.size() > kRecentFolderLimit) r.resize(kRecentFolderLimit);
}

bool SaveFavoriteFolders() {
  EnsureFoldersInitialised();
  EnsureFolder(SettingsFolder);
  const std::string path = FavoriteFoldersPath();
  std::string text;
  for (const std::string& f : FavoriteFolders.Favorites) text += "F " + f + '\n';
  for (const std::string& f : FavoriteFolders.Recent) text += "R " + f + '\n';
  return WriteFileReplacing(path, text);
}

}  // namespace vx
