// Arbitrary bytes as a multichannel WAV file: the header walk that finds its
// format and data either refuses the file or gives a format the importer can
// judge.
#include <cstdint>
#include <string>

#include "audiowork/editing/multi_wave_import.h"
#include "tests/support/error_box_stub.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    vx::SetErrorBoxHook([](const std::string&, const std::string&) {});
    return vx_fuzz::FuzzHome() + "multi.WAV";
  }();
  if (!vx_fuzz::WriteFuzzFile(path, data, size)) return 0;
  vx::TMultiWaveFormat format;
  if (vx::ReadMultiWaveFormat(path, format)) vx::MultiWaveImportable(format);
  return 0;
}
