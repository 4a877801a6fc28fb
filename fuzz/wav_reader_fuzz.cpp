// Feeds arbitrary bytes to the WAV header readers and the overview builder:
// none may crash, read past the file or loop without end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_files.h"

#include "audio/base/wave_file.h"
#include "audio/formats/ovu_file.h"
#include "core/memory.h"
#include "tests/support/error_box_stub.h"

namespace {

std::string FuzzFolder() {
  static std::string folder = vx_fuzz::FuzzHome();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::SetErrorBoxHook([](const std::string&, const std::string&) {});
  const std::string base = FuzzFolder() + "in";
  if (FILE* f = std::fopen((base + ".WAV").c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  ::unlink((base + ".OVU").c_str());

  vx::WaveFileInfoRec info{};
  vx::ReadWaveFileInfo(base + ".WAV", info, 0);
  vx::ReadWaveFileInfo(base + ".WAV", info, size > 0 ? data[0] : 0);
  vx::TWaveFileFields fields;
  vx::ParseWaveFileFields(base + ".WAV", fields);
  int32_t ovuSize = 0;
  if (uint8_t* ovu = vx::LoadOrBuildOvuFile(base, ovuSize, 0)) vx::GlobalFreeRec(ovu);
  return 0;
}
