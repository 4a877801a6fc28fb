#include "tests/support/first_start.h"

#include "platform/paths.h"
#include "tests/plugins/shared_plugin_scan.h"
#include "vx_test_paths.h"

namespace vx::test {

void InstallFirstStartSettings(const std::string& settingsFolder, const std::string& outputPort) {
  CopyFirstStartSettings(VX_BUILD_DIR "/test-data/first-start/", settingsFolder, outputPort);
  PlaceFirstStartPluginLists();
}

// The plug-in window reads them when it is created at start-up.
bool PlaceFirstStartPluginLists() { return SharedPluginScan::PlaceIn(ProgramFolderPath()); }

}  // namespace vx::test
