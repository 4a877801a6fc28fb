#pragma once
// Options > "Options for DAW Plugin Mode..." (the drag and drop settings)
// and the start-up emptying of the drag and drop folder.
namespace vx {

class TMainForm;
// Adds the item after "Start DAW Plugin Mode"; called once while the main
// window builds its commands.
void BuildDragDropMenus(TMainForm* form);
// With the option set, every file of the drag and drop folder goes to the trash.
void RecycleDragDropFolderAtStart();
// Start-up: the drum folder names file (and its .bak) of the program's data
// folder written on or before 21 June 2008, 20:30, is outdated and erased.
void EraseOutdatedDrumFolderNames();
// The Tracks window's drop station back to idle, deleting a file it holds
// (after a file is loaded and when the program closes).
void ClearTheDropStation();

}  // namespace vx
