#pragma once
// The punch switch as the main window shows it.
namespace vx {

class TMainForm;

// The punch button's face, the Punch In menu tick and the surface's light
// follow the punch switch.
void RefreshPunchState(TMainForm& form);

}  // namespace vx
