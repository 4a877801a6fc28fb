#pragma once
// The marker file "VX_Is_Running.Txt" in the settings folder exists while the
// program runs. Finding it at the next start means the last run ended without
// closing: the user may then go back to the default settings.
#include <string>
#include <vector>

namespace vx {

std::string CrashMarkerPath();
bool CrashMarkerExists();
// Writes the four bytes "Test".
bool CreateCrashMarker();
void DeleteCrashMarker();
// The settings files that a safe start erases, by name.
const std::vector<std::string>& SafeStartSettingsFiles();
// Erases the default synths' settings ("DefaultDXiSynth_*.tgs" of the
// program folder's "DX Settings/Default Settings").
void DeleteDefaultSynthSettings();
// Erases the settings files from the settings folder and the default synths' settings.
void EraseSettingsForSafeStart();

// Called right after InitProgram: when the marker is found, asks whether to
// restore the default settings (Yes erases the settings files); else creates
// the marker. True when the question was asked and answered Yes.
bool CheckCrashMarker();

}  // namespace vx
