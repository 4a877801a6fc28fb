#pragma once
// The chord detection program's work: reads the project file (and the song
// grid) of the exchange folder, decodes the audio it names, finds bars,
// tempo, chords and key, and writes them into the project file with the
// results mark. On failure the mark is cleared and a non-zero code returned.
#include <string>

#include "chords/chordscope/chord_analysis.h"
#include "chords/chordscope/chordscope_files.h"

namespace vx::chordscope {

enum : int {
  kRunOk = 0,
  kRunNoProject = 2,   // project file missing or short
  kRunNoAudio = 3,     // audio missing or not decodable
  kRunWriteFailed = 4,
  kRunNothingFound = 5,
};

// folder ends with '/'. error receives a one-line reason on failure.
int RunChordDetection(const std::string& folder, std::string& error);

// The analysis written into a project record: bar records, cells, header
// tempo, meter, key and bar count, and the results mark. With keepBars the
// record's own bars stay and only their cells are replaced.
void StoreAnalysis(const TAnalysis& analysis, bool keepBars, TRecord& project);

}  // namespace vx::chordscope
