// Arbitrary text as a window layout file (".RWS"): read over the current
// layout, written out again and read back. The reader may ignore lines but
// never crash; what it read must write and read again.
#include <cstdint>
#include <string>

#include "fuzz_files.h"

#include "settings/ini_variables.h"
#include "settings/song_settings.h"
#include "settings/window_positions.h"
#include "tests/support/error_box_stub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const std::string p = vx_fuzz::FuzzHome() + "LAYOUT.RWS";
    vx::SetErrorBoxHook([](const std::string&, const std::string&) {});
    vx::SetIniVariableDefaults();
    vx::SetSongSettingsDefaults(vx::SongSettings);
    return p;
  }();
  static const std::string copy = vx_fuzz::FuzzHome() + "COPY.RWS";
  if (!vx_fuzz::WriteFuzzFile(path, data, size)) return 0;
  vx::ReadWindowPositions(path);
  vx::WriteWindowPositions(copy);
  vx::ReadWindowPositions(copy);
  return 0;
}
