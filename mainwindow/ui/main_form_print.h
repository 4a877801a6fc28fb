#pragma once
// The main window's printing: the Print command (File and Window > Editing
// Windows), which prints the active notation window (opening one when none
// is open), and the notation window's Print button.
namespace vx {

class TMainForm;

void BuildPrintMenus(TMainForm* form);
void InstallNotationPrinting();

}  // namespace vx
