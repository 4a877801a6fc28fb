#pragma once
// Generated-track files into the song: times and lengths converted from 120
// ticks per quarter to the song's resolution, the generator's lead-in bars
// dropped, the part placed at the first bar of the generated range and cut
// to the range, one part picked out of a multi-part file on request. In the
// riff chooser's survey pass notes are only counted.
#include <cstdint>
#include <string>

namespace vx {

// Generation options the import reads (set by the generation driver).
extern bool PartialGenerationFlag;  // only From..Thru is generated
extern bool BarRangeGeneration;     // a range of whole bars is generated
extern bool RiffChooserMode;
extern bool RiffSurveyPass;

struct TTrkImport {
  // Per instrument category 1..7 (bass, drums, piano, guitar, strings, melody,
  // soloist): the surveyed file and its text ("12 Notes, Range= C3   to G4  ").
  std::string RiffSurveyFiles[8]{};
  std::string RiffSurveyTexts[8]{};
};
extern TTrkImport TrkImp;

bool IsPartialImportRange();

// Imports the records of the file into the track slot (which the caller has
// emptied or trimmed as it wants). Records later than maxTick (after
// conversion) are skipped; partFilter -1 takes every record, else only
// those of that part. With relay the file is first re-laid from generator
// bars to song bars. A file that cannot be read imports nothing; false only
// when the re-laying failed (its message shown), the song then unchanged.
bool ImportTrkFile(const std::string& fileName, int track, int32_t primeTick, int32_t startBar, int32_t maxTick,
                   uint8_t leadInBars, bool relay, int32_t partFilter);

// A 120-ticks value at the song's resolution (nearest, ties to even).
int32_t TrkTicksToSong(int64_t ticks, int32_t ppq);

}  // namespace vx
