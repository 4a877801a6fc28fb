#pragma once
// The program's side of the chord detection exchange: the song's context
// written into the exchange folder before the detection program runs, and its
// results read back into the song (bars, meters, tempos, chords, key, part
// markers). Results are checked whole before anything changes: a missing or
// short file, no results mark, a bar count outside 1..2,001, a bar without
// length, a tempo that is no number or a meter the meter map does not take
// leave the song as it was and say why.
#include <cstdint>
#include <string>

namespace vx {

struct TChordscopeHooks {
  // The first-bar dialog: the choice (0 meter change, 1 insert or trim,
  // 2 delete bar 1, 3 combine bars 1 and 2, 4 tempo change).
  int (*RunTinyBarDialog)(double firstBarMs, double secondBarMs) = nullptr;
};
extern TChordscopeHooks ChordscopeHooks;

// The exchange folder: program folder + "Chordscope/" (ends with '/').
std::string ChordscopeFolder();
std::string ChordscopeProjectFile();
std::string ChordscopeSongGridFile();

// The lead-in bar count of the last import.
extern int32_t ChordscopeLeadInBars;

// The time-weighted mean tempo from the song start to the later of song end
// and audio end.
double AverageSongTempo();
// True when tempo changes start exactly at the first tick of more than one bar.
bool SongHasBarTempoMap();

// Writes the project file (and, with useSongBars, the song-grid file; else an
// old one is erased). False with the reason when a file cannot be written.
bool WriteChordscopeProject(const std::string& audioFile, bool useSongBars, std::string& error);

enum class TChordscopeImport { Imported, Refused };
// Reads the results into the song. userKeptBars: the user asked to keep the
// song's bar lines (only the chords are taken then).
TChordscopeImport ImportChordscopeResults(bool useSongBars, bool userKeptBars, std::string& why);

}  // namespace vx
