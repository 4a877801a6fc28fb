#pragma once
// The track menu's sampler preset command: the list chooser over the presets
// folder, then the chosen preset loaded for the track (or its preset removed).
#include <string>

class QWidget;

namespace vx {

// Lets the user pick a sampler preset for track 1..48: the preset's path
// relative to the presets folder, empty for "no preset". False when the
// chooser was cancelled.
bool ChooseInstrumentPreset(int track, std::string& preset, QWidget* owner = nullptr);
// "Select Orrery MIDI Synth patch...": the chooser; a choice stops playback
// and loads the preset for the track (item 0 removes it).
void SelectOrreryPatchForTrack(int track, QWidget* owner = nullptr);
// The item's caption for the track: message 5746 + "[" + its preset + "]".
std::string OrreryPatchItemCaption(int track);

}  // namespace vx
