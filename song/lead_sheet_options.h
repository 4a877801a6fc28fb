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
  uint8_t Choice = 1;  // 1-based
  // Option flag, option flag, PrintIncludeNotes, option flag, option flag,
  // PrintBarsPerLine, PrintIncludeTrebleClef, PrintIncludeBassClef, option byte.
  uint8_t PrintBytes[9] = {0, 0, 1, 0, 0, 4, 1, 1, 0};
  double Margin1 = 0.75;
  double Margin2 = 0.75;
  int16_t PrintBarNumberOffset = 0;  // -1000..0
};
extern TLeadSheetOptions LeadSheetOptions;

void ResetLeadSheetOptions();
void SetLeadSheetMemo(const std::string& text);
const std::string& GetLeadSheetMemoForSave();

}  // namespace vx
