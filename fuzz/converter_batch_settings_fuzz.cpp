// Feeds arbitrary bytes to the batch settings reader as tool 6 reads
// "BatchCmpSettings.bin": any length, any content.
#include <cstdint>
#include <cstring>

#include "audio/converter/tools_3_to_6.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t bytes[vx::conv::kBatchSettingsBytes] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  const auto s = vx::conv::BatchSettingsFromBytes(bytes, size < sizeof bytes ? size : sizeof bytes);
  const bool mp3 = vx::conv::BatchSettingsUsable(s, true);
  const bool wma = vx::conv::BatchSettingsUsable(s, false);
  const auto back = vx::conv::BatchSettingsToBytes(s);
  if (size >= sizeof bytes && std::memcmp(back.data(), bytes, 558) != 0) __builtin_trap();
  return (mp3 || wma) ? 0 : 0;
}
