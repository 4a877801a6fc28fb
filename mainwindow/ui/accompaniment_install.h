#pragma once
#include <string>
// What the program reaches of the accompaniment program: its song files
// through File > Open, the request cycle's hold on the main window, closing
// while a request waits, and Save As in its song format.
namespace vx {

void InstallAccompaniment();
// An accompaniment song loaded with its drum style, instrument presets and audio parts.
bool LoadAccompanimentSongWithParts(const std::string& name, void (*clearSong)());
// Save As in the accompaniment program's song format; every other type goes
// to the writer given.
bool SaveOtherTypeWithAccompaniment(int type, const std::string& target);
void PassNonAccompanimentSaveTypesTo(bool (*next)(int type, const std::string& target));
// After a song file was made: the chosen track (MIDI or audio, 1..48), when it
// holds data, is aligned to the song file's two-bar lead-in (the chorus at
// bar 3) and written per made song file as base + ".WAV", or with several
// files base + " " + part number + ".WAV"; the alignment is undone after.
// True when a file was written.
bool ExportAccompSongAudioTrack(int track, const std::string& base);
// The instrument presets the loaded accompaniment song names for its parts,
// each into a soft-synth port of the part's track.
void LoadSongInstrumentPresets();
// After a song was opened by hand or by the jukebox: unless it brought its own
// plug-in set-up, the instrument groups return to their defaults and the
// song's own instrument presets load again; the mixer shows the effects anew.
void ResetInstrumentPluginsAfterLoad();
// The same after File > New when its template brought no plug-in set-up
// (the template's presets are not reloaded).
void ResetInstrumentPluginsAfterNewSong();

}  // namespace vx
