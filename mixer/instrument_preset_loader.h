#pragma once
// Loading instrument presets into the plug-in host's soft-synth ports for a
// track, and the sampler's installation checks. The sampler that plays the
// "ORRERY" presets is the LV2 sampler samplv1; its preferences and
// instruments live in the "Orrery" folder of the generator folder.
#include <string>

namespace vx {

// The sampler's folder with a trailing '/' when the sampler plug-in is
// installed; empty otherwise.
std::string OrrerySynthFolder();

// Alerts when the sampler is missing or its folders are not in order.
void CheckOrreryInstall();
// CheckOrreryInstall for a preset name that begins with "ORRERY".
void CheckOrreryIfNeeded(const std::string& name);
// Alerts for instruments still in the older folder layouts.
void WarnOldOrreryFolders();
// True when the preset's sample list names a sample that is missing; with
// warn and a known instrument path, an alert names the list and the folder.
bool PresetSamplesMissing(const std::string& preset, bool warn);

// Loads a preset (a path relative to the presets folder, or a full path)
// into a soft-synth port 17..31 for the track (1..48) and routes the track
// there: the track's own port when it is such a port holding a synth, else
// the first such port holding none. An empty preset removes the synth of the
// track's port and clears the track's preset name.
void LoadInstrumentPresetToSynth(int track, const std::string& preset);
// Records the preset's name for the track; a name "ORRERY <n> ..." with n
// above 0 sets the track's patch to n; the track's patch is sent.
void SetTrackPresetPatch(const std::string& preset, int track);
// The track's preset is a sampler preset, or its port's synth is the
// sampler of the older line.
bool TrackUsesOrrery(int track);
// Loads the presets the song names for its tracks whose ports hold no synth
// (a song whose plug-in set-up came with it keeps that).
void LoadSongTrackPresets();

}  // namespace vx
