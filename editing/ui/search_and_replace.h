#pragma once
// Edit > Search and Replace: the user chooses a kind of event and its value
// ranges to search for, then the kind and ranges to replace with; every
// matching event of the selected MIDI tracks between the two ticks is
// rewritten under one undo level.
#include <cstdint>

namespace vx {

// Help context of the chooser and values dialogs of the command.
constexpr int32_t kSearchReplaceHelpContext = 49188;

// Runs the four dialogs (Cancel goes back one step, Cancel at the first ends
// the command), then rewrites the matches. Nothing changes when the command is
// cancelled or the undo level is refused.
void SearchAndReplace(int32_t fromTick, int32_t thruTick);

}  // namespace vx
