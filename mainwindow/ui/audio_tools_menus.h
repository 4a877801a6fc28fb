#pragma once
#include <string>
// The Audio Effects menus: one item per entry of the outside tool catalogue,
// run over the song's From..Thru on the selected audio tracks.
class QAction;
class QMenu;
class QWidget;

namespace vx {

// Lays the shipped tool catalogue and the gain tool's program link into the
// program folder when missing, then loads the catalogue (once).
void EnsureToolCatalogueLoaded();
// Adds the "Audio Effects" submenu (item MenuAudioEffects) to menu.
void BuildAudioEffectsMenu(QMenu* menu, QWidget* owner);
// File > Audio Files: "Pitch to MIDI Convert" runs the pitch-to-MIDI program.
void WireAudioFileTools(QMenu* audioFiles);
// File > Save as Selfpart: shown, and saving the current audio track.
void WireSelfpartSave(QAction* item);
// Fills menu with the catalogue's tools.
void FillAudioEffectsMenu(QMenu* menu);
// The same list with the gain program's "Fade In" and "Fade Out" after a
// separator (the Tracks window's pop-up).
void FillAudioEffectsPopup(QMenu* menu);
// Start-up: the undo caption of tool runs, the main window's disabling
// during a run and the audio edit window's submenu.
void InstallAudioTools();
// A wave set's definition file opened: the sets it names are imported.
void ApplyWavSetDefinition(const std::string& name);

}  // namespace vx
