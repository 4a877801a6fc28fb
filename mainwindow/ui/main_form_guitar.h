#pragma once
// The guitar view among the standing windows (Ctrl+7), fed by the engine's
// note, hand-position and bend records.

namespace vx {

class TMainForm;

void InstallGuitarWindow();
// Transport > Real-Time Control.
void BuildGuitarMenus(TMainForm& form);

}  // namespace vx
