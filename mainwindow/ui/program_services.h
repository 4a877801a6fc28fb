#pragma once
// The window-system services that start-up installs before InitProgram runs:
// message boxes and pumps on Qt, the program caption, the hooks that let the
// core's list operations reach audio regions, the song clipboard and the
// marker list, the questions of the settings code, and the program's fonts.
#include <string>

namespace vx {

// Call once after the QApplication exists.
void InstallProgramServices();

// Font files the program ships.
const char* const* ProgramFontFiles(int& count);
// Makes the shipped fonts found in the resource folder available to this
// process only (nothing is copied into system folders). Returns how many
// were added.
int LoadProgramFonts();

}  // namespace vx
