#include "settings/settings_hooks.h"

#include "core/error_box_hook.h"

namespace vx {

TSettingsHooks SettingsHooks;
std::string ProgramCaption = "Tessarelium Pro";

void ShowSettingsMessage(const std::string& text) { ShowErrorBox(text, ProgramCaption); }

}  // namespace vx
