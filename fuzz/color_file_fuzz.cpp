// Arbitrary bytes as a colour preset file: the reader either refuses the file
// and leaves the scheme alone, or takes exactly the whole colours it holds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_files.h"

#include "core/ui_services.h"
#include "views/tracks/track_colors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = vx_fuzz::FuzzHome() + "in.COL";
  vx::UiServices.ErrorBox = [](const std::string&, const std::string&) {};
  if (FILE* f = std::fopen(name.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  vx::ResetSchemeDefaults();
  const auto before = vx::SchemeSlots();
  const bool read = vx::ReadColorFile(name);
  const auto after = vx::SchemeSlots();
  const bool magic = size >= 8 && std::memcmp(data, vx::kColorFileMagic, 8) == 0;
  if (read != magic) std::abort();
  const size_t held = magic ? std::min<size_t>((size - 8) / 4, vx::kColorElementCount) : 0;
  for (size_t s = 0; s < vx::kColorElementCount; ++s) {
    uint32_t want = before[s];
    if (s < held) std::memcpy(&want, data + 8 + 4 * s, 4);
    if (after[s] != want) std::abort();
  }
  return 0;
}
