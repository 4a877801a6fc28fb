// Arbitrary bytes named .mp3, .wma and .m4a through the decode layer: a
// result code, never a crash or a hang.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_files.h"

#include "platform/media/media_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const names[] = {"in.mp3", "in.wma", "in.m4a"};
  const std::string name = vx_fuzz::FuzzHome() + names[size % 3];
  if (!vx_fuzz::WriteFuzzFile(name, data, size)) return 0;
  vx::media::TMediaDecoder dec;
  if (dec.Open(name) != 0) return 0;
  std::vector<int16_t> block;
  // A bound on the output, so a tiny file that claims hours stays quick.
  int64_t frames = 0;
  int32_t n;
  while ((n = dec.Read(block)) > 0 && frames < 48000 * 60) frames += n;
  return 0;
}
