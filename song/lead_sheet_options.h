#pragma once
// The lead-sheet and print options that travel with a song, and the
// lead-sheet memo.
#include <cstdint>
#include <string>

namespace vx {

struct TLeadSheetOptions {
  uint8_t OptionFlag = 0;
  uint16_t NumberValue1 = 0;
  uint16_t NumberValue2 = 0;
  uint8_t Choice = 4;  // the notation resolution, 1..16
  // ShowBarNumbers, PrintChordSymbols, PrintIncludeNotes, ClefEveryLine,
  // KeySigEveryLine, PrintBarsPerLine, PrintIncludeTrebleClef,
  // PrintIncludeBassClef, PrintStavesPerPage. A song that brings no record
  // of its own prints with the program's start values: bar numbers and chord
  // symbols on, clef and key on the first line only, two bars a line, ten staves.
  uint8_t PrintBytes[9] = {1, 1, 1, 0, 0, 2, 1, 1, 10};
  double Margin1 = 0.75;
  double Margin2 = 0.75;
  int16_t PrintBarNumberOffset = 0;  // -1000..0
};
extern TLeadSheetOptions LeadSheetOptions;

void ResetLeadSheetOptions();
void SetLeadSheetMemo(const std::string& text);
const std::string& GetLeadSheetMemoForSave();

}  // namespace vx
