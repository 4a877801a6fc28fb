// Arbitrary bytes as a ".CSS" split preset: the reader takes the whole preset
// or leaves the split settings exactly as they were; taken hard tracks are
// always 0..48.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_files.h"

#include "core/ui_services.h"
#include "views/midi/drum_split.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = vx_fuzz::FuzzHome() + "in.CSS";
  vx::UiServices.ErrorBox = [](const std::string&, const std::string&) {};
  if (FILE* f = std::fopen(name.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  std::memset(vx::DrumSplitVars.SplitNoteSets, 0, sizeof vx::DrumSplitVars.SplitNoteSets);
  vx::DrumSplitVars.SplitNoteSets[3][40] = 1;
  std::memset(vx::DrumSplitVars.SplitHardTracks, 0, sizeof vx::DrumSplitVars.SplitHardTracks);
  vx::DrumSplitVars.SplitWriteEmpty = 1;
  const std::string before = vx::SplitPresetBytes();
  const bool read = vx::LoadSplitPresetFile(name);
  const std::string after = vx::SplitPresetBytes();
  if (!read && after != before) std::abort();
  if (read) {
    if (size < 16 + 48 * 128 + 97 || std::memcmp(data, before.data(), 16) != 0) std::abort();
    for (uint8_t h : vx::DrumSplitVars.SplitHardTracks)
      if (h > 48) std::abort();
  }
  return 0;
}
