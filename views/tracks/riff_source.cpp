/*
 * Keeps the shared riff record and hooks, and names and erases the riff wave files.
 */
#include "views/tracks/riff_source.h"

#include <filesystem>

#include "core/folders.h"

namespace vx {

TRiffSourceRec RiffSource;
TRiffHooks RiffHooks;

std::string RiffWaveFile(int32_t riff, bool right) {
  std::string p = ProgramFolder;
  if (!p.empty() && p.back() != '/') p += '/';
  return p + "RIFF#" + std::to_string(riff) + (right ? "R" : "") + ".WAV";
}

void DeleteRiffWaveFiles() {
  std::error_code ec;
  // The error code overload stops remove from throwing, so a missing file doesn't end the loop.
  for (int32_t k = 1; k <= kMaxRiffs; ++k)
    for (bool right : {false, true}) std::filesystem::remove(RiffWaveFile(k, right), ec);
}

}  // namespace vx
