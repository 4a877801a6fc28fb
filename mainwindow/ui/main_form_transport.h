#pragma once
// The main window's transport part, as other parts reach it.
namespace vx {

// After a load: the position displays, the title, the drop station and the
// conductor window show the new song.
void RefreshWindowsAfterLoad();

}  // namespace vx
