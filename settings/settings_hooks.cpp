/*
 * Defines the shared hook table and message caption; each box reads the caption afresh.
 */
#include "settings/settings_hooks.h"

#include "core/error_box_hook.h"

namespace vx {

TSettingsHooks SettingsHooks;
std::string SettingsBoxCaption = "Tessarelium Pro";

void ShowSettingsMessage(const std::string& text) { ShowErrorBox(text, SettingsBoxCaption); }

}  // namespace vx
