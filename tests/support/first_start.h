#pragma once
// The settings a completed first start leaves in the settings folder: the
// patch-name text with the cache compiled from it (so no conversion box
// follows), a settings file naming the MIDI output the set-up dialog chose
// (so no set-up dialog follows) and the configuration file holding the
// accompaniment folders the folders dialog kept (so no folders dialog
// follows). Tests of other steps start from them;
// only the tests of the first start itself meet a settings folder without.
// Header only, free of the test framework: the timing tools use it too.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "settings/config_file.h"
#include "settings/main_options.h"

namespace vx::test {

// Copies the build's first-start files (`snapshot`, the build folder's
// test-data/first-start/) into `settingsFolder`; files already there are
// kept, but a configuration file a test wrote without accompaniment folders
// takes those of the snapshot. With an empty `outputPort` no settings file
// is written.
inline void CopyFirstStartSettings(const std::string& snapshot, const std::string& settingsFolder,
                                   const std::string& outputPort) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(settingsFolder, ec);
  // The text first: the cache copied after it is never older.
  for (const char* name : {"Patches.INI", "PATCHES.BIN"}) {
    const fs::path to = fs::path(settingsFolder) / name;
    if (!fs::exists(to, ec)) fs::copy_file(fs::path(snapshot) / name, to, ec);
  }
  const fs::path config = fs::path(settingsFolder) / "VXPA.CFG", from = fs::path(snapshot) / "VXPA.CFG";
  if (!fs::exists(config, ec)) {
    fs::copy_file(from, config, ec);
  } else {
    auto read = [](const fs::path& p) {
      std::ifstream in(p, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The three folder texts lie together: Vivoparts, Vivobeats, generator.
    constexpr size_t first = kConfigMainOptionsOffset + MainOpt::VivopartsFolder,
                     end = kConfigMainOptionsOffset + MainOpt::GeneratorFolder + 256;
    std::string mine = read(config);
    const std::string kept = read(from);
    if (mine.size() >= end && kept.size() >= end && mine[first] == 0) {
      mine.replace(first, end - first, kept, first, end - first);
      std::ofstream(config, std::ios::binary | std::ios::trunc) << mine;
    }
  }
  const fs::path ini = fs::path(settingsFolder) / "VXW.INI";
  if (!outputPort.empty() && !fs::exists(ini, ec)) std::ofstream(ini) << "[Output Ports]\n" << outputPort << "\n\n";
}

// The same from this build's snapshot, and the plug-in lists of the tests'
// shared plug-in scan in the program folder.
void InstallFirstStartSettings(const std::string& settingsFolder, const std::string& outputPort);
// Only the plug-in lists, as a first start scanned them (false when the
// shared scan could not be had).
bool PlaceFirstStartPluginLists();

}  // namespace vx::test
