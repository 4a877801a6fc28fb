#include "tests/support/first_start.h"

#include "vx_test_paths.h"

namespace vx::test {

void InstallFirstStartSettings(const std::string& settingsFolder, const std::string& outputPort) {
  CopyFirstStartSettings(VX_BUILD_DIR "/test-data/first-start/", settingsFolder, outputPort);
}

}  // namespace vx::test
