// Arbitrary bytes as a plug-in group record (a ".tgs" file) and as the
// packed state of all groups (song chunk 162): the readers take only entries
// that fit whole in the bytes present and never read past them.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/plugins/lv2_host.h"
#include "plugins/plugin_host.h"
#include "plugins/tgg_settings.h"
#include "plugins/transform_graph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vx::TPluginHost* host = [] {
    // No bundles: every named plug-in is missing, so only the walk is run.
    setenv("LV2_PATH", "/nonexistent", 1);
    vx::TransformGraphVars.DirectShowAvailable = vx::Lv2WorldAvailable() ? 1 : 0;
    return new vx::TPluginHost();
  }();
  // A copy of exactly the input's size, so a read past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  vx::TGroupSettings s;
  vx::ParseGroupSettingsRecord(bytes.data(), bytes.size(), s);
  host->SetAllTGGSettings(bytes.data(), bytes.size());
  host->SetTransGraphGroupSettings(bytes.data(), bytes.size(), true, 1);
  return 0;
}
