#pragma once
// Printing the notation window's track: the page renderer (one page after
// the other onto any painter: a printer, a PDF file or a page image) and the
// print run that the window's Print button and the main window's Print
// command start.
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "notation/engine/ui/staff_drawing.h"

class QPainter;
class QRect;
class QRegion;
class QPagedPaintDevice;
class QWidget;

namespace vx {

class TStaffWindow;
class TPPreviewFrm;

// The page the next print run prints alone (0: every page).
extern int32_t PrintOnlyPage;

// The memo font's logical-font record in the options record.
constexpr uint32_t kLeadSheetMemoFontOffset = 1558;
// The memo font on a device of the given resolution.
QFont LeadSheetMemoFont(double dpi);

// One printed line, for the page images' checks.
struct TPrintedLine {
  int32_t Page = 0;
  int32_t FirstMeasure = 0;
  int32_t Measures = 0;
  int32_t TopStaffTop = 0;     // y of the top line of the line's first staff
  int32_t BottomStaffTop = 0;  // y of the top line of its last staff
  int32_t Left = 0;            // x where the staff lines start
  int32_t Right = 0;           // x where the line's last bar ends
};

// A note as a page drew it, with what is needed to draw it again lit.
struct TPageNote {
  NoteRec Note{};
  int32_t Track = 0;
  int32_t StaffTop0 = 0, StaffTop1 = 0;  // the staves of its line
  int32_t Measure = 1;
};

// What shapes the pages: the Print Options for a printout, the lead sheet's
// own settings for the lead sheet window.
struct TPageSettings {
  int32_t StavesPerPage = 10;
  double FontScale = 1.0;        // of the printed staff size
  double LeftMargin = 0.25;      // inches
  double RightMargin = 0.25;
  double ExtraTop = 0;           // inches above the music (lead sheet)
  double ExtraBottom = 0;
  int32_t MinStaffDistance = -1; // pixels between systems at least; -1: no fit rule
  bool ShowTitle = true;
  bool IncludeMemo = false;      // the lead-sheet memo follows the last line
  bool ExportRender = false;     // drawn for the MusicXML capture (per-track clefs apply)
  bool LeadSheetWindow = false;  // drawn on the lead sheet window (its tracks' own clefs and tablature)
};
TPageSettings PrintPageSettings();
TPageSettings LeadSheetPageSettings();

// Lays out and draws the pages of one track. With a nil painter a page is
// laid out only (page walks of the lead sheet).
class TNotationPagePrinter : public StaffWinObj2 {
 public:
  TNotationPagePrinter(int32_t track, bool engraved, const TPageSettings& settings = PrintPageSettings());
  TPageSettings Settings;

  // Print set-up for a page of the given size and resolution (pixels).
  bool PrintSetup(QPainter* dc, int32_t pageWidth, int32_t pageHeight, double dpi);
  // Up to seven tracks printed together as systems (2 or more), set before PrintSetup.
  void SetTracks(const std::vector<int32_t>& tracks);
  // Draws page `page` (from 1); Finished() tells whether it was the last.
  void PrintPage(QPainter* dc, int32_t page);
  bool Finished() const { return finished_; }

  int32_t PageWidth = 0, PageHeight = 0;
  double Dpi = 300;
  int32_t LeftMarginPixels = 0, RightMarginPixels = 0;
  std::vector<TPrintedLine> Lines;
  // While set, each bar a page draws adds "BarRect=" page, bar, left, top,
  // right, bottom (pixels of the page) here.
  std::vector<std::string>* BarRectStringList = nullptr;
  // While set, each line a painter draws adds its notes here (at most
  // 1,000 a page: the page's note table for highlighting).
  std::vector<TPageNote>* PageNotes = nullptr;
  // Draws a recorded note again in a colour (1: lit, 0: plain) on its page.
  void RedrawPageNote(QPainter* dc, const TPageNote& note, uint8_t color);
  // The column of the page a note's head, accidental and ledger lines lie in.
  QRect PageNoteRect(const TPageNote& note) const;
  // Where the memo text of the last page drawn ended (bytes of the memo).
  size_t MemoPos = 0;
  int32_t MemoLinesDrawn = 0;

 private:
  void DrawTitleBlock(QPainter* dc, int32_t titleArea);
  void DrawFooter(QPainter* dc, int32_t page);
  // staffBottom: the bottom of the last staff when the music ends on the page, else 0.
  void DrawCopyright(QPainter* dc, int32_t staffBottom = 0);
  int32_t CalcPrintEndMeasure();
  struct TLineSpan {
    int32_t Top = 0, Bottom = 0, Right = 0;
  };
  // The bars of the next line from CurrentMeasure (lead-in, markers).
  void NextLineBars(int32_t& first, int32_t& count);
  // Lays out (and with a painter draws) one line of the current track.
  TLineSpan PrintLine(QPainter* dc, int32_t page, int32_t top, int32_t first, int32_t count, const QRegion& clip);
  // Switches to the track at position index of TrackArray; its system height.
  int32_t SelectTrackRow(int32_t index);
  void PrintMultiTrackPage(QPainter* dc, int32_t page, int32_t top0, bool titleTexts, const QRegion& clip);
  int32_t lineBars_ = 4;
  int32_t multiBottom_ = 0;
  void AddBarRects(int32_t page, int32_t first, int32_t count, int32_t top, int32_t bottom);
  // Draws (or measures) memo lines from y down; true when the memo is done.
  bool DrawMemo(QPainter* dc, int32_t y);
  bool finished_ = false;
  bool firstSystem_ = true;  // the line being laid out is the printout's first system
  bool notesDone_ = false;
  bool engraved_ = true;
};

// The print run of a notation window (showOptions: the Print Options first).
// False when nothing was printed (refused, cancelled or failed).
bool PrintNotationWindow(TStaffWindow* window, bool showOptions);
// The same for a track; a lead sheet's printout ends with the memo.
// With two or more tracks (at most seven count) they print together as systems.
bool PrintTrack(int32_t track, QWidget* owner, bool showOptions, bool leadSheet, const std::vector<int32_t>& tracks = {});

// Renders every page of a track (a lead sheet's with its memo) into images.
// With barRects, the pages' "BarRect=" lines are added to it.
std::vector<QImage> RenderTrackPages(int32_t track, int32_t width, int32_t height, double dpi, bool leadSheet,
                                     std::vector<std::string>* barRects = nullptr,
                                     const std::vector<int32_t>& tracks = {});
// Renders every page of the window's track into images of the given size
// at the given resolution (the preview and the page export draw these).
std::vector<QImage> RenderNotationPages(TStaffWindow* window, int32_t width, int32_t height, double dpi);

}  // namespace vx
