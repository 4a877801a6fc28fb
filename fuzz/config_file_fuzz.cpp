// Arbitrary bytes as the configuration file VXPA.CFG. A file that is read
// writes back an image that reads again to the same image.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/folders.h"
#include "fuzz_files.h"
#include "settings/config_file.h"
#include "tests/support/error_box_stub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    vx_fuzz::FuzzHome();
    vx::InitFolders();
    vx::SetErrorBoxHook([](const std::string&, const std::string&) {});
    return vx::SettingsFolder + vx::GetConfigFileName();
  }();
  vx::SetConfigDefaults();
  if (!vx_fuzz::WriteFuzzFile(path, data, size)) return 0;
  if (!vx::ReadConfigFile()) return 0;
  const std::string image = vx::BuildConfigImage();
  if (!vx_fuzz::WriteFuzzFile(path, reinterpret_cast<const uint8_t*>(image.data()), image.size())) return 0;
  vx::SetConfigDefaults();
  if (!vx::ReadConfigFile() || vx::BuildConfigImage() != image) std::abort();
  return 0;
}
