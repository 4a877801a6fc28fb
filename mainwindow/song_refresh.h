#pragma once
// Routines many commands share after they changed the song: bringing every
// window up to date (commands reach it through RefreshAfterEdit,
// editing/refresh_after_edit.h, which InstallProgramHooks points here), taking a loaded track's leading program change and bank
// selects into the track table, and moving the position to From or Thru.
#include <string>

namespace vx {

// What the refresh needs of the main window and the transport; the main
// window installs these.
struct TSongRefreshHooks {
  // Position displays, title and punch state.
  void (*UpdateDisplays)() = nullptr;
};
extern TSongRefreshHooks SongRefreshHooks;

// Undo menus, the open windows' redraw messages, the meter and tempo cursors
// back to the song start, then the displays.
void RefreshWindowsAfterEdit();
void TakeInitialPatches();
void TakeInitialBanks();
// Empty or only blanks.
bool IsBlankName(const std::string& text);
// The patch name of the track in the song's default list; empty when patch
// names are off or unknown. With remember the default list becomes the track's.
std::string TrackNameFromPatch(int track, bool remember);
// Blank track names become the names of their patches (when that option is on).
void NameTracksFromPatches(bool force);
// Now := From (toFrom) or Thru; while recording only a beep.
void GoToFromOrThru(bool toFrom);

}  // namespace vx
