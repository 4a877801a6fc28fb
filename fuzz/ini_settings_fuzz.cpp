// Arbitrary bytes as the settings file VXW.INI, read whole or only up to the
// audio ports (first byte): the reader may refuse lines but never crash.
#include <cstdint>
#include <string>

#include "core/folders.h"
#include "fuzz_files.h"
#include "settings/ini_settings.h"
#include "tests/support/error_box_stub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    vx_fuzz::FuzzHome();
    vx::InitFolders();
    vx::SetErrorBoxHook([](const std::string&, const std::string&) {});
    return vx::SettingsFolder + vx::GetIniFileName();
  }();
  if (size < 1) return 0;
  if (!vx_fuzz::WriteFuzzFile(path, data + 1, size - 1)) return 0;
  vx::ReadIniSettings((data[0] & 1) != 0);
  return 0;
}
