#include "core/favorite_folders.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core/file_paths.h"
#include "core/folders.h"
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
    if (!line.empty() && line.back() == '\r') line.pop_back();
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
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const std::string& f : FavoriteFolders.Favorites) out << "F " << f << '\n';
    for (const std::string& f : FavoriteFolders.Recent) out << "R " << f << '\n';
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace vx
