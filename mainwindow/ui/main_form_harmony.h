#pragma once
// Track > "Apply Audio (Vocal) Harmony...": a sung audio track becomes vocal
// harmony tracks that follow a MIDI melody, MIDI harmony parts or the chords.
namespace vx {

class TMainForm;

// Adds the Track menu item and points the Generate menus' "Generate Audio
// Harmony..." at the command.
void BuildHarmonyMenus(TMainForm* form);
// The command: inputs prepared, the engine run, the result imported with undo.
void MenuGenerateAudioHarmoniesClick(TMainForm* form);
// Start-up: the Generate menus' "Generate Audio Harmony..." runs the command.
void InstallAudioHarmonies();

}  // namespace vx
