#pragma once
// The bars window and the drum tools in the program: the standing window's
// factory and what it tells the other windows (InstallBarsAndDrumTools, part
// of InstallProgramHooks), and their menu items (BuildBarsAndDrumMenus).
namespace vx {

class TMainForm;

void InstallBarsAndDrumTools();
void BuildBarsAndDrumMenus(TMainForm& form);

}  // namespace vx
