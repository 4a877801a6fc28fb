#pragma once
// Bringing every window up to date after a command changed the song. The
// windows sit above the commands, so the main window installs the refresh
// (InstallProgramHooks); until then RefreshAfterEdit does nothing.

namespace vx {

struct TEditRefreshHooks {
  // Undo menus, the open windows' redraw messages, the meter and tempo
  // cursors back to the song start, then the displays.
  void (*RefreshAfterEdit)() = nullptr;
};
extern TEditRefreshHooks EditRefreshHooks;

void RefreshAfterEdit();

}  // namespace vx
