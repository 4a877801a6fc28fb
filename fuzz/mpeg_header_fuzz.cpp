// Arbitrary bytes as an MPEG audio file: the header scan ends with a result
// and never reads past the file or loops without end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_files.h"

#include "audio/formats/mpeg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = vx_fuzz::FuzzHome() + "in.mp3";
  if (FILE* f = std::fopen(name.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  vx::TMPEGData d;
  int32_t r = vx::FReadData(d, name);
  if (r == 0 && d.FileLength != static_cast<int32_t>(size) && size >= 6) __builtin_trap();
  if (size >= 4) {
    uint32_t h = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
    vx::DecodeHeader(h, d);
  }
  return 0;
}
