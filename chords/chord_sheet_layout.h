#pragma once
// The chord sheet's layout without a window: screens of 500 rows, rows of
// bars (ended early by a section break when new lines per section are on),
// cells and their rectangles, y positions, beat groups, the typing cursor's
// moves and the steps of a mouse selection. The window keeps one layout,
// reconfigures it when the options, the part markers or the size change, and
// asks it for every geometry question, so painting and hit tests start at the
// first visible row instead of walking all rows.
#include <cstdint>
#include <vector>

namespace vx {

constexpr int32_t kChordSheetRowsPerScreen = 500;
constexpr int32_t kNoSelectionFromCell = 100000;
constexpr int32_t kMaxSheetTick = 16777215;

struct TChordSheetSettings {
  int32_t BarsPerLine = 4;      // 1..8
  int32_t LinesPerScreen = 12;  // 2..30
  bool NewLinePerSection = false;
  int32_t SectionSpace = 0;  // 0..100 pixels
};

// The settings from MainOptions, each held to its range.
TChordSheetSettings ChordSheetSettingsFromOptions();

struct TSheetRect {
  int32_t Left = 0, Top = 0, Right = -1, Bottom = -1;  // inclusive
  bool Contains(int32_t x, int32_t y) const { return x >= Left && x <= Right && y >= Top && y <= Bottom; }
  int32_t Width() const { return Right - Left + 1; }
  int32_t Height() const { return Bottom - Top + 1; }
};

// Pixel sizes the window measures from its fonts and client area.
struct TSheetGeometry {
  int32_t LineHeight = 20;
  int32_t SpaceBetweenLines = 2;
  int32_t ToolBarHeight = 0;
  int32_t YOffset = 0;  // 0 or negative: the scrolled rows
  int32_t NumberWidth = 20;
  int32_t CellWidth = 100;
};

class TChordSheetLayout {
 public:
  TChordSheetLayout() { Configure(TChordSheetSettings{}); }
  // Rebuilds the row table from the settings and the song's part markers.
  void Configure(const TChordSheetSettings& settings);
  const TChordSheetSettings& Settings() const { return settings_; }
  void SetGeometry(const TSheetGeometry& g);
  const TSheetGeometry& Geometry() const { return geometry_; }
  // The screen shown (1-based); recomputes its y positions.
  void SetScreen(int32_t screen);
  int32_t CurrentScreen() const { return screen_; }

  int32_t BarsPerScreen() const { return kChordSheetRowsPerScreen * settings_.BarsPerLine; }
  // A break after bar b: new lines per section are on and bar b + 1 carries a part marker.
  bool SectionBreakAfter(int32_t bar) const;

  // Rows are absolute (1-based over the whole song) unless named screen rows.
  int32_t FnMeasuresPerRow(int32_t row) const;
  int32_t CalcRowOfMeasure(int32_t bar) const;
  int32_t CalcMeasureOfRow(int32_t row) const;
  bool FNRowHasExtraSpace(int32_t row) const;
  int32_t StartMeasureOfScreen(int32_t screen) const;
  int32_t FnAbsRowOfScreen(int32_t screen) const { return (screen - 1) * kChordSheetRowsPerScreen + 1; }
  int32_t ScreenOfBar(int32_t bar) const;
  // Bars (cells) on the current screen.
  int32_t CellCount() const;

  int32_t BarOfCell(int32_t cell) const { return StartMeasureOfScreen(screen_) + cell - 1; }
  // The cell of a bar on the current screen, 0 when it lies elsewhere.
  int32_t CellOfBar(int32_t bar) const;
  int32_t FnScreenRowOfcell(int32_t cell) const;
  int32_t CalcMeasureOfScreenRow(int32_t row) const {
    return CalcMeasureOfRow(row + FnAbsRowOfScreen(screen_) - 1);
  }

  // Top of a screen row relative to the first row (YOffset not applied).
  int32_t FNScreenYPosOfRow(int32_t row) const;
  // The screen row whose lower edge first lies below y (relative as above); 500 when none.
  int32_t RowOfYPos(int32_t y) const;
  // Client y of a screen row's top, scrolled.
  int32_t RowTop(int32_t row) const;
  TSheetRect NumberRect(int32_t cell) const;
  TSheetRect ChordRect(int32_t cell) const;
  // The cell whose chord area (or number box) holds the point, 0 none.
  int32_t CellAtChordArea(int32_t x, int32_t y) const;
  int32_t CellAtNumberBox(int32_t x, int32_t y) const;
  // Screen rows that meet the client rows top..bottom.
  void VisibleRows(int32_t top, int32_t bottom, int32_t& first, int32_t& last) const;

 private:
  TChordSheetSettings settings_;
  TSheetGeometry geometry_;
  int32_t screen_ = 1;
  // Starts of the rows whose length a section break can cut; rows after them
  // are all BarsPerLine long and start at tailStart_.
  std::vector<int32_t> rowStarts_;
  int32_t tailStart_ = 1;
  std::vector<int32_t> rowY_;  // screen rows 1..501 of the current screen
};

// Meter helpers of the sheet (bars from 1).
int32_t SheetBarOfTick(int32_t tick);
int32_t SheetFirstTickOfBar(int32_t bar);
int32_t SheetTicksPerBeat(int32_t bar);
int32_t SheetBeatsOfBar(int32_t bar);
// Groups of two beats in a bar (2 in 4/4 and 3/4, 3 in 6/8) and the group of a tick.
int32_t BeatGroupsOfBar(int32_t bar);
int32_t BeatGroupOfTick(int32_t tick);
int32_t BeatGroupStartTick(int32_t bar, int32_t group);
int32_t BeatInBarOfTick(int32_t tick);
// A beat's width in a bar's chord area: the area over the bar's beats
// rounded up to an even count (a 3/4 bar is cut in four).
int32_t BeatWidthOfBar(int32_t areaWidth, int32_t bar);
// The room a beat's chord text may take from its left edge: the beat's own,
// doubled on an odd beat whose next slot holds no chord.
int32_t ChordTextRoom(int32_t slot, int32_t beat, int32_t left, int32_t right);
// The later of the song end and the audio end, and at least the beat after
// the last chord.
int32_t ChordSheetEndTick();

// Where the typing cursor goes; -1 when it stays. cursorTime is the start of
// its beat group.
enum class TSheetMove { Up, Down, Left, Right, Enter };
int32_t CursorMoveTarget(TSheetMove move, int32_t cursorTime, int32_t barsPerLine);

// The black selection of a screen (cells) and the state of a selecting drag.
struct TSheetSelection {
  int32_t FromCell = kNoSelectionFromCell;
  int32_t ThruCell = 0;
  int32_t StartCell = 0;
  int32_t MostRecentCell = 0;
  bool Any() const { return ThruCell >= FromCell; }
  void Clear() {
    FromCell = kNoSelectionFromCell;
    ThruCell = 0;
  }
};
// The first step of a selecting drag: the start cell alone is selected, so
// that a drag to the left selects as one to the right does.
void StartDragSelection(TSheetSelection& s, int32_t startCell);
// One step of a drag over cell c: extends, or shrinks back towards the start.
void DragSelectStep(TSheetSelection& s, int32_t c);
// Shift-click without a selection: cursor cell to the clicked cell.
void ShiftSelectFromCursor(TSheetSelection& s, int32_t cursorCell, int32_t c);
// Shift-click with a selection: the nearer end moves to the clicked cell.
void ShiftMoveNearerEnd(TSheetSelection& s, int32_t c);

// The bar after the section a number-box drag from bar grabbed copies: the
// next part marker, else the sheet's end.
int32_t FnEndMeasureToCopyForDrag(int32_t grabbedBar);

// The range the loop button plays: the selected bars (from, thru ticks; -1
// without a selection), else the whole song.
int32_t LoopFromTick(int32_t fromTick, int32_t thruTick);
int32_t LoopThruTick(int32_t fromTick, int32_t thruTick);

}  // namespace vx
