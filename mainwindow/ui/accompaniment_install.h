#pragma once
// What the program reaches of the accompaniment program: its song files
// through File > Open, the request cycle's hold on the main window, closing
// while a request waits, and Save As in its song format.
namespace vx {

void InstallAccompaniment();
// The instrument presets the loaded accompaniment song names for its parts,
// each into a soft-synth port of the part's track.
void LoadSongInstrumentPresets();

}  // namespace vx
