#pragma once
// The File menu's merge, export, Test Wave File and CD burner items.
namespace vx {

class TMainForm;
// Connects the items (adding the compressed and WMA merges after the stereo
// wave merge); called once while the main window builds its menus.
void BuildMixdownMenus(TMainForm* form);

}  // namespace vx
