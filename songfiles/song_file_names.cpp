/*
 * Reduces paths to their last part, on which the recovery song test and the temporary wave counter
 * both rely.
 */
#include "songfiles/song_file_names.h"

#include <cctype>
#include <climits>
#include <cstdlib>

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

void NoteTempWaveNumber(const std::string& path) {
  const std::string name = FileNameNoExt(StoredFileName(path));
  if (name.size() < 2) return;
  char* end = nullptr;
  const long n = std::strtol(name.c_str() + 1, &end, 10);
  // The whole rest must read as a number: with the counter at 5, "#12.WAV" raises it to 12, while
  // "#12a.WAV" and "#3.WAV" leave it. INT32_MAX is refused, so one more still fits the counter.
  if (end && *end == 0 && n > TempWaveCounter && n < INT32_MAX) TempWaveCounter = int32_t(n);
}

}  // namespace vx
