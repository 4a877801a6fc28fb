#pragma once
// One run of the chord interpreter on the song, for every caller: the chord
// sheet's "Reinterpret Chords" and its two wizard items, and the song loader
// after a song without chords.
#include <cstdint>

namespace vx {

struct TChordWizardRunVars {
  // Copied into the interpreter's messages switch at every run; the loader
  // clears it while it interprets a freshly loaded song.
  bool InterpretMessagesWanted = false;
  // False only while "Reinterpret Chords" runs (no settings dialog).
  bool ShowChordWizardDialog = true;
};
extern TChordWizardRunVars ChordWizardRunVars;

// The selected tracks as a Standard MIDI File, interpreted; withDialog shows
// the Chord Wizard first (Cancel changes nothing). The result replaces the
// whole song's chords, or with wholeSong false only those of the chord
// sheet's selected bars, after an undo level. True when chords changed.
bool RunChordInterpretation(bool withDialog, bool wholeSong);

// The chord sheet's handlers and the loader's automatic run.
void InstallChordWizard();
// After a song without chords was loaded: interprets it quietly; true when
// the song now has chords.
bool InterpretChordsAfterLoad();

}  // namespace vx
