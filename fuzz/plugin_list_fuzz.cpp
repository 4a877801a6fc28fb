// The plug-in list files, the exclusion list and the scan-limit file over
// arbitrary bytes: written into a private program folder and read back the
// way the start-up reads them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_files.h"

#include "platform/paths.h"
#include "plugins/plugin_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool home = !vx_fuzz::FuzzHome().empty();
  if (!home) return 0;
  vx::EnsureFolder(vx::ProgramFolderPath());
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"MaxPluginsToScan.txt", "DXPlugExclude.ini", "VSTPluginList.ini"})
    std::ofstream(vx::PluginFilePath(name), std::ios::binary) << bytes;
  vx::ReadMaxPluginsToScan();
  if (vx::PluginListVars.MaxPluginsToScan > vx::kNoScanLimit) std::abort();
  (void)vx::IsPluginExcluded(bytes);
  for (const std::string& e : vx::ReadPluginListFile(vx::PluginFilePath("VSTPluginList.ini"))) {
    std::string name, value;
    vx::SplitAtLastEquals(e, name, value);
    if (name.size() + value.size() >= e.size() + 1) std::abort();
  }
  vx::PluginListVars.MaxPluginsToScan = vx::kNoScanLimit;
  return 0;
}
