// Arbitrary text as typed sysex: the reader either points at a character
// inside the text or says which end is wrong, and valid text survives the
// trip through both layouts unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/sysex_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> bytes;
  const int r = vx::ReadSysexHexText(text, bytes);
  if (r > 0 && static_cast<size_t>(r) > size) std::abort();
  if (r < 0 && r != vx::kSysexTextNoF0 && r != vx::kSysexTextNoF7) std::abort();
  if (r == 0) {
    for (const bool spaced : {true, false}) {
      std::vector<uint8_t> again;
      if (vx::ReadSysexHexText(vx::SysexToHexText(bytes, spaced), again) != 0 || again != bytes) std::abort();
    }
  }
  return 0;
}
