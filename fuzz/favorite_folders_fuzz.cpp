// Arbitrary bytes as the favourite-folder record FavoriteFolders.txt: what
// loads keeps to the limits, and saved again it loads the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/favorite_folders.h"
#include "core/folders.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    vx_fuzz::FuzzHome();
    vx::InitFolders();
    return vx::FavoriteFoldersPath();
  }();
  if (!vx_fuzz::WriteFuzzFile(path, data, size)) return 0;
  vx::LoadFavoriteFolders();
  const vx::TFavoriteFoldersRec first = vx::FavoriteFolders;
  if (first.Favorites.size() > vx::kFavoriteFolderLimit || first.Recent.size() > vx::kRecentFolderLimit) std::abort();
  if (!vx::SaveFavoriteFolders()) return 0;
  vx::LoadFavoriteFolders();
  if (vx::FavoriteFolders.Favorites != first.Favorites || vx::FavoriteFolders.Recent != first.Recent) std::abort();
  return 0;
}
