#include "songfiles/song_file_names.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "core/file_paths.h"

namespace vx {

int32_t TempWaveCounter = -1;

std::string StoredFileName(const std::string& stored) {
  const size_t cut = stored.find_last_of("/\\");
  std::string name = cut == std::string::npos ? stored : stored.substr(cut + 1);
  if (name == "." || name == "..") name.clear();
  return name;
}

bool IsRecoveryFileName(const std::string& path) {
  std::string name = StoredFileName(path);
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name == kRecoverySongName;
}

bool PathIsInsideFolder(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  std::error_code ec;
  const auto base = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  const auto target = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  auto b = base.begin(), t = target.begin();
  for (; b != base.end(); ++b, ++t) {
    if (b->empty()) continue;  // the trailing '/' of the folder
    if (t == target.end() || *b != *t) return false;
  }
  return t != target.end();
}

void NoteTempWaveNumber(const std::string& path) {
  const std::string name = FileNameNoExt(StoredFileName(path));
  if (name.size() < 2) return;
  char* end = nullptr;
  const long n = std::strtol(name.c_str() + 1, &end, 10);
  if (end && *end == 0 && n > TempWaveCounter && n < INT32_MAX) TempWaveCounter = int32_t(n);
}

}  // namespace vx
