#pragma once

namespace vx {

// The generation settings, pickers, folders and the Generate menus' options:
// their options reach the options record and their dialogs the windows.
void InstallGenerationSettings();

}  // namespace vx
