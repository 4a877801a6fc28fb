// Arbitrary bytes as a ".DG" drum grid file: the reader takes the whole grid
// or leaves the editor's grid exactly as it was, and a taken grid holds only
// values the editor and the renderer can use.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_files.h"

#include "core/ui_services.h"
#include "views/midi/drum_grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = vx_fuzz::FuzzHome() + "in.DG";
  vx::UiServices.ErrorBox = [](const std::string&, const std::string&) {};
  if (FILE* f = std::fopen(name.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  vx::ClearDrumGrid();
  vx::DrumGridVars.GridResolution = 4;
  vx::DrumGridVars.GridRandomParams = {};
  const std::string before = vx::DrumGridBytes(vx::EditorDrumGridImage());
  const bool read = vx::ReadDrumGridFile(name);
  const std::string after = vx::DrumGridBytes(vx::EditorDrumGridImage());
  if (!read) {
    if (after != before) std::abort();
    return 0;
  }
  // Taken: the image is the file's first 1,166 bytes, and every value is in range.
  if (size < vx::kDrumGridFileSize || std::memcmp(after.data(), data, vx::kDrumGridFileSize) != 0) std::abort();
  for (const auto& row : vx::DrumGridVars.DrumGridCells)
    for (int8_t v : row)
      if (v < -1) std::abort();
  for (const auto& row : vx::DrumGridVars.DrumGridSubstitutions)
    for (const auto& s : row)
      if (s[0] > 100 || s[1] > 17 || s[2] > 127) std::abort();
  return 0;
}
