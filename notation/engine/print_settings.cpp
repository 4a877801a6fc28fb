#include "notation/engine/print_settings.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "notation/engine/notation_model.h"
#include "song/lead_sheet_options.h"
#include "song/meter_map.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TPrintSettings PrintSet;
int32_t PrintBarNumberOffset = 0;

void ResetPrintSettings() {
  NotationVars.PrintFromBar = 1;
  PrintSet.PrintThruBar = 1000;
  NotationVars.PrintFirstBarIsLeadIn = false;
  PrintSet.ShowBarNumbers = 1;
  PrintSet.PrintChordSymbols = 1;
  PrintSet.PrintIncludeNotes = 1;
  PrintSet.ClefEveryLine = 0;
  PrintSet.KeySigEveryLine = 0;
  PrintSet.PrintBarsPerLine = 2;
  NotationVars.PrintIncludeTrebleClef = true;
  NotationVars.PrintIncludeBassClef = true;
  PrintSet.PrintStavesPerPage = 10;
  PrintBarNumberOffset = 0;
  PrintSet.NotationResolution = 4;
  PrintSet.PrintToPreview = false;
  PrintSet.PrintToPdfFile.clear();
}

uint8_t SongNotationResolution() {
  return PrintSet.NotationResolution >= 1 && PrintSet.NotationResolution <= 16 ? PrintSet.NotationResolution : 4;
}

// The song's record: OptionFlag first bar is lead-in, NumberValue1/2 From and
// Thru, Choice the notation resolution, PrintBytes bar numbers, chord symbols, notes, clef every line, key
// every line, bars per line, treble, bass, staves per page. Out-of-range
// counts read as the defaults.
void LoadPrintSettingsFromSong() {
  const TLeadSheetOptions& o = LeadSheetOptions;
  NotationVars.PrintFirstBarIsLeadIn = o.OptionFlag != 0;
  NotationVars.PrintFromBar = o.NumberValue1 >= 1 ? o.NumberValue1 : 1;
  PrintSet.PrintThruBar = o.NumberValue2 >= 1 ? o.NumberValue2 : 1000;
  PrintSet.ShowBarNumbers = o.PrintBytes[0] ? 1 : 0;
  PrintSet.PrintChordSymbols = o.PrintBytes[1] ? 1 : 0;
  PrintSet.PrintIncludeNotes = o.PrintBytes[2] ? 1 : 0;
  PrintSet.ClefEveryLine = o.PrintBytes[3] ? 1 : 0;
  PrintSet.KeySigEveryLine = o.PrintBytes[4] ? 1 : 0;
  PrintSet.PrintBarsPerLine = o.PrintBytes[5] >= 1 && o.PrintBytes[5] <= 16 ? o.PrintBytes[5] : 2;
  NotationVars.PrintIncludeTrebleClef = o.PrintBytes[6] != 0;
  NotationVars.PrintIncludeBassClef = o.PrintBytes[7] != 0;
  if (!NotationVars.PrintIncludeTrebleClef && !NotationVars.PrintIncludeBassClef) NotationVars.PrintIncludeTrebleClef = NotationVars.PrintIncludeBassClef = true;
  PrintSet.PrintStavesPerPage = o.PrintBytes[8] >= 2 && o.PrintBytes[8] <= 20 ? o.PrintBytes[8] : 10;
  PrintSet.NotationResolution = o.Choice >= 1 && o.Choice <= 16 ? o.Choice : 4;
  PrintBarNumberOffset = std::clamp<int32_t>(o.PrintBarNumberOffset, -1000, 0);
}

void StorePrintSettingsInSong() {
  TLeadSheetOptions& o = LeadSheetOptions;
  o.OptionFlag = NotationVars.PrintFirstBarIsLeadIn ? 1 : 0;
  o.NumberValue1 = static_cast<uint16_t>(std::clamp(NotationVars.PrintFromBar, 1, 32000));
  o.NumberValue2 = static_cast<uint16_t>(std::clamp(PrintSet.PrintThruBar, 1, 32000));
  o.PrintBytes[0] = PrintSet.ShowBarNumbers;
  o.PrintBytes[1] = PrintSet.PrintChordSymbols;
  o.PrintBytes[2] = PrintSet.PrintIncludeNotes;
  o.PrintBytes[3] = PrintSet.ClefEveryLine;
  o.PrintBytes[4] = PrintSet.KeySigEveryLine;
  o.PrintBytes[5] = PrintSet.PrintBarsPerLine;
  o.PrintBytes[6] = NotationVars.PrintIncludeTrebleClef ? 1 : 0;
  o.PrintBytes[7] = NotationVars.PrintIncludeBassClef ? 1 : 0;
  o.PrintBytes[8] = PrintSet.PrintStavesPerPage;
  o.Choice = SongNotationResolution();
  o.PrintBarNumberOffset = static_cast<int16_t>(PrintBarNumberOffset);
}

std::string CleanJobTitle(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (std::string_view("\"*./:<>?\\^|").find(c) != std::string_view::npos) c = '_';
  return out;
}

TPrintPageLayout CalcPrintPageLayout(int32_t page, int32_t stavesPerPage, bool hasTitle, bool bothClefs, bool oneClef,
                                     int32_t pageHeight, int32_t dpi, int32_t lineHeight) {
  TPrintPageLayout l;
  if (page == 1 && hasTitle) {
    l.StavesPerPage = stavesPerPage - (bothClefs ? 2 : 1);
    l.TitleArea = dpi;
  } else {
    l.StavesPerPage = stavesPerPage;
  }
  // Every page holds at least one line.
  l.LinesPerPage = std::max(1, oneClef ? l.StavesPerPage : static_cast<int32_t>(l.StavesPerPage * 0.5));
  const int32_t free = std::max(0, pageHeight - l.TitleArea - l.LinesPerPage * lineHeight);
  const int32_t gap = static_cast<int32_t>(std::lround(static_cast<double>(free) / (l.LinesPerPage + 1)));
  l.FirstLineTop = gap + l.TitleArea;
  l.SpaceBetweenLines = gap + lineHeight;
  return l;
}

int32_t CalcStavesPerMultiTrackRow(const std::vector<bool>& oneStaff) {
  int32_t n = 0;
  for (bool one : oneStaff) n += one ? 1 : 2;
  return n;
}

int32_t CalcRowsPerMultiStaffPage(int32_t stavesPerPage, int32_t stavesPerSystem, int32_t n) {
  if (stavesPerPage >= n) return std::max(stavesPerPage / std::max(stavesPerSystem, 1), 1);
  return 1;
}

int32_t NextTrackArrayIndex(int32_t index, int32_t numTracksSelected) {
  return index < std::min(7, numTracksSelected) ? index + 1 : 1;
}

int32_t BarsOnPrintLine(int32_t measure, int32_t barsPerLine, int32_t lastMeasure, int32_t ppq) {
  const int32_t capacity = std::max(barsPerLine, 1) * 4 * ppq;
  int32_t sum = 0, count = 0;
  for (int32_t m = measure; m <= lastMeasure; ++m) {
    const int32_t t = MeasureToTick(m + 1) - MeasureToTick(m);
    if (sum + t > capacity && sum > 0) break;
    sum += t;
    ++count;
    if (sum >= capacity) break;
  }
  return std::max(count, 1);
}

}  // namespace vx
