#pragma once
// The plug-in host window's and the add-ons' entries the Tracks window and
// the close steps reach (installed by the program's install routine).
#include <cstdint>
#include <string>
#include <vector>

#include "views/tracks/ui/arranger_window.h"

namespace vx {

// The add-on in use is kept in the settings as the mixer add-on.
void RememberAddOnName();
// The add-on the settings file names: the Transport menu's Run item and the
// Mixer's buttons show it.
void ShowMixerDllName(const std::string& file);
// The add-on `file` under the name `base` on the Run menu item and the Mixer's buttons.
void ShowAddOnName(const std::string& file, const std::string& base);
// Shows the plug-in host window on a group (wait cursor while it loads).
void ShowHostOn(int g);
// The plug-in host window shows the groups anew after the song's set changed.
void PluginGroupsChanged();
// The Preferences' plug-in and audio page: the host window hides, the Mixer's
// strips and the Tracks window's controls show the effect and subgroup switches.
void HidePluginHostWindow();
void ShowMixerEffectsState();
void RedrawMixerStrips();
void UpdateTracksControllers();
void ResetPluginSlotsToDefault();
// After the MIDI driver set-up: the add-ons' and the Mixer's MIDI input restarts.
void RestartMidiInputAfterDriverSetup();
// The synth of a menu entry's tag for the track (a soft-synth menu's choice).
bool ChooseSoftSynthForTrack(int32_t track, int32_t tag, bool specificSlot);
// The soft-synth menu's entries, the current synth's checked.
std::vector<TSynthMenuEntry> SynthMenuEntriesFor(const std::string& currentName);

}  // namespace vx
