#pragma once
// The main window's generation commands: the song panel's Generate button
// and style name box, the commands that make tracks 1..8 generated tracks
// and back.
namespace vx {

class TMainForm;

void BuildGenerationMenus(TMainForm& form);

}  // namespace vx
