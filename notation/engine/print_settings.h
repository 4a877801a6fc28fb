#pragma once
// The print settings of the notation printout and the lead sheet, and the
// page arithmetic of a printed page. The settings that travel with a song
// are kept in the song's lead-sheet record (song/lead_sheet_options.h);
// LoadPrintSettingsFromSong and StorePrintSettingsInSong move them between
// the record and the globals the printing reads.
#include <cstdint>
#include <vector>
#include <string>

namespace vx {

extern int32_t PrintBarNumberOffset; // 0, -1000..0

struct TPrintSettings {
  // Settings of the Print Options dialog (PrintFromBar, PrintFirstBarIsLeadIn,
  // PrintIncludeTrebleClef and PrintIncludeBassClef live in notation_model.h).
  int32_t PrintThruBar = 1000;         // last bar printed (1000)
  uint8_t ShowBarNumbers = 1;       // 1
  uint8_t PrintChordSymbols = 1;    // 1
  uint8_t PrintIncludeNotes = 1;    // 1
  uint8_t ClefEveryLine = 0;        // 0
  uint8_t KeySigEveryLine = 0;      // 0
  uint8_t PrintBarsPerLine = 2;     // 2, 1..16
  uint8_t PrintStavesPerPage = 10;   // 10, 2..20
  uint8_t NotationResolution = 4;   // 4, 1..16

  // Targets of the next print run.
  bool PrintToPreview = false;
  // The PDF file "OK - Print to PDF" writes (empty: print to the printer).
  std::string PrintToPdfFile{};
  // The printer the run uses (empty: the system's default printer).
  std::string SelectedPrinterName{};
};
extern TPrintSettings PrintSet;

void ResetPrintSettings();

// The song's notation resolution (divisions per beat, 1..16) that the
// notation windows, the printout and the lead sheet engrave with.
uint8_t SongNotationResolution();
void LoadPrintSettingsFromSong();
void StorePrintSettingsInSong();

// The text with each of " * . / : < > ? \ ^ | replaced by an underscore.
std::string CleanJobTitle(const std::string& text);

// Vertical layout of one printed page of a single track.
struct TPrintPageLayout {
  int32_t StavesPerPage = 0;   // staves on this page
  int32_t TitleArea = 0;       // pixels reserved for the title block
  int32_t LinesPerPage = 0;    // systems (lines) on the page
  int32_t SpaceBetweenLines = 0;  // from one line's top staff to the next line's
  int32_t FirstLineTop = 0;    // y of the first line's top staff position
};

// Page `page` (from 1) of height pageHeight at dpi with stavesPerPage
// staves: hasTitle when the song has a title, composer or style; oneClef
// when only one clef is printed; lineHeight the height of one line (one
// staff, or both with their gap).
TPrintPageLayout CalcPrintPageLayout(int32_t page, int32_t stavesPerPage, bool hasTitle, bool bothClefs, bool oneClef,
                                     int32_t pageHeight, int32_t dpi, int32_t lineHeight);

// Multi-track systems: staves of one system (1 per one-staff track, else 2)
// and the systems a page of stavesPerPage staves holds for n tracks.
int32_t CalcStavesPerMultiTrackRow(const std::vector<bool>& oneStaff);
int32_t CalcRowsPerMultiStaffPage(int32_t stavesPerPage, int32_t stavesPerSystem, int32_t n);
// The next position in the track array (1-based): at most 7 tracks take part.
int32_t NextTrackArrayIndex(int32_t index, int32_t numTracksSelected);

// Bars on the line that starts at `measure` with barsPerLine bars of 4/4:
// whole bars are added while they fit (at least one), none past lastMeasure.
int32_t BarsOnPrintLine(int32_t measure, int32_t barsPerLine, int32_t lastMeasure, int32_t ppq);

}  // namespace vx
