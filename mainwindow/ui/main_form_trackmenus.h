#pragma once
// The track meters and the Tracks window's menus. Part of InstallProgramHooks.
#include <string>

namespace vx {

void InstallTrackMenusAndNodes();
// The track menu's Track submenu and edit items run the main window's
// command of that object name (not the Tracks window's own); false when
// there is none.
bool TriggerMainMenuItem(const std::string& name);

}  // namespace vx
