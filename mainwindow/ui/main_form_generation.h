#pragma once
// The main window's generation commands: the song panel's Generate button
// and style name box, the commands that make tracks 1..8 generated tracks
// and back.
#include "settings/main_options.h"
#include <cstdint>

namespace vx {

class TMainForm;

// Options-record byte: Vivoparts allowed at all (with the song's own
// switch), the one byte left free between the lead sheet's window rectangle
// (7293-7308) and the batch conversion folders (7310 on).
constexpr uint32_t kAllowVivopartsOption = MainOpt::AllowVivoparts;
// Options-record byte after the generator's choices: what the song panel's
// style button does (0 the style chooser, 1 open a style file, 2 the
// band-style menu).
constexpr uint32_t kStyleButtonModeOption = 10296;

void BuildGenerationMenus(TMainForm& form);
// The style name box's command: the accompaniment program's style chooser.
void RunStyleEditChooser(TMainForm& form);

// The Generate drop-down's last used item (its drop-down object name; "Entire
// Song" at first): the drop-down opens with it highlighted.
const char* LastGenerateItemName();
void SetLastGenerateItemName(const char* popupName);

}  // namespace vx
