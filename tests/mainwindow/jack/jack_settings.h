#pragma once
// Stored settings that make the program load the "JACK" driver at start-up:
// the driver choice, the ASIO port name in VXW.INI and whatever else the
// caller sets (pairs, monitoring, preloading) before the settings are written.
#include <functional>

#include "core/folders.h"
#include "platform/paths.h"
#include "settings/config_file.h"
#include "settings/main_options.h"
#include "tests/support/test_home.h"

namespace vx::test {

inline void StoreJackDriverSettings(const std::function<void()>& options) {
  InitFolders();
  EnsureFolder(SettingsFolder, 0700);
  SetConfigDefaults();
  MainOptions.SetByte(MainOpt::AudioDriver, 1);
  if (options) options();
  ConfigVars.SettingsSaveEnabled = true;
  WriteConfigFile();
  WriteFileBytes(SettingsFolder + "VXW.INI", "[ASIO Audio Port]\nJACK\n");
}

}  // namespace vx::test
