// Arbitrary bytes as a drum kit file (".DK"): read or refused, never a crash.
#include <cstdint>
#include <string>

#include "fuzz_files.h"
#include "songfiles/small_files.h"
#include "tests/support/error_box_stub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    vx::SetErrorBoxHook([](const std::string&, const std::string&) {});
    return vx_fuzz::FuzzHome() + "kit.DK";
  }();
  if (!vx_fuzz::WriteFuzzFile(path, data, size)) return 0;
  vx::ReadDrumKitFile(path);
  return 0;
}
