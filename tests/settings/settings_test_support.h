#pragma once
// Shared set-up of the settings tests: fresh shared records and defaults, a
// private settings folder, and the message boxes collected instead of shown.
#include <string>
#include <vector>

#include "core/folders.h"
#include "engine/vxseq32.h"
#include "song/shared_globals.h"
#include "settings/config_file.h"
#include "settings/settings_hooks.h"
#include "tests/support/error_box_stub.h"
#include "tests/support/test_home.h"
#include "core/ui_services.h"

namespace vx::test {

// Texts of the boxes shown since the last SetUp.
inline std::vector<std::string>& ShownBoxes() {
  static std::vector<std::string> boxes;
  return boxes;
}

// Whether the engine's timer runs at ms milliseconds: asking it for the
// period it already has leaves a running timer alone, any other restarts it.
// The engine must hold the time record.
inline bool EngineTimerPeriodIs(uint8_t ms) {
  if (!StartIdleClock()) return false;
  const int32_t id = Song.TimeVars->TimerID.load();
  ::SetTimerPeriod(ms);
  const bool same = Song.TimeVars->TimerID.load() == id;
  StopClock();
  return same;
}

inline void CaptureBox(const std::string& text, const std::string&) { ShownBoxes().push_back(text); }

struct TSettingsEnvironment {
  std::string Folder;
  void SetUp() {
    EnsureFoldersInitialised();
    Folder = MakeTempDir("settings");
    SettingsFolder = Folder;
    ShownBoxes().clear();
    UiServices = TUiServices{};
    SetErrorBoxHook(CaptureBox);
    AllocateSharedRecords();
    SettingsHooks = TSettingsHooks{};
    ConfigVars.SettingsSaveEnabled = true;
    SetConfigDefaults();
  }
  void TearDown() {
    SetErrorBoxHook(nullptr);
    SettingsHooks = TSettingsHooks{};
    UiServices = TUiServices{};
  }
};

}  // namespace vx::test
