/*
 * Maps a song's bars onto the rows, screens and pixel rectangles of a chord sheet, and points back
 * onto cells. Configure turns the settings and part markers into a row table, and SetScreen
 * derives the row edges of one screen from that table and the geometry. The layout's lookups read
 * those two tables, so changed markers need a new Configure first. The free functions convert
 * ticks to bars and two-beat groups, and work out cursor moves, cell selections, section ends and
 * loop ranges.
 */
#include "chords/chord_sheet_layout.h"

#include <algorithm>
#include <cstdlib>

#include "settings/main_options.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"

namespace vx {

TChordSheetSettings ChordSheetSettingsFromOptions() {
  TChordSheetSettings s;
  s.BarsPerLine = std::clamp(MainOptions.GetInt32(MainOpt::ChordsBarsPerLine), 1, 8);
  s.LinesPerScreen = std::clamp(MainOptions.GetInt32(MainOpt::ChordsLinesPerScreen), 2, 30);
  s.NewLinePerSection = MainOptions.GetBool(MainOpt::ChordsNewLinePerSection);
  s.SectionSpace = std::clamp<int32_t>(MainOptions.GetSmallInt(MainOpt::ChordsSectionSpace), 0, 100);
  return s;
}

void TChordSheetLayout::Configure(const TChordSheetSettings& settings) {
  settings_ = settings;
  // Clamped again because a caller may pass settings that did not come from the options. A zero
  // would divide by zero in CalcRowOfMeasure and stop the row loop below from advancing.
  settings_.BarsPerLine = std::clamp(settings_.BarsPerLine, 1, 8);
  rowStarts_.clear();
  tailStart_ = 1;
  if (settings_.NewLinePerSection) {
    // Breaks can only follow bars up to the last marked bar's index.
    int32_t lastBreak = 0;
    // Index i is a break after bar i. Index 0 is left out because bar 1 starts a row anyway.
    for (int32_t i = kPartMarkerCount - 1; i >= 1; --i)
      if (PartMarkers[i] != 0) {
        lastBreak = i;
        break;
      }
    int32_t start = 1;
    // With 4 bars per line and one marker at index 6, the rows start at 1 and 5, the second is cut
    // to bars 5 and 6, and the tail starts at 7.
    while (start <= lastBreak) {
      rowStarts_.push_back(start);
      int32_t n = settings_.BarsPerLine;
      for (int32_t b = start; b < start + settings_.BarsPerLine; ++b)
        if (SectionBreakAfter(b)) {
          n = b - start + 1;
          break;
        }
      start += n;
    }
    tailStart_ = start;
  }
  SetScreen(screen_);
}

void TChordSheetLayout::SetGeometry(const TSheetGeometry& g) {
  geometry_ = g;
  SetScreen(screen_);
}

void TChordSheetLayout::SetScreen(int32_t screen) {
  screen_ = std::max(screen, 1);
  // Entry r is the lower edge of screen row r and the top of row r + 1; entry 0 stays 0.
  rowY_.assign(kChordSheetRowsPerScreen + 1, 0);
  const int32_t base = FnAbsRowOfScreen(screen_);
  const int32_t step = geometry_.LineHeight + geometry_.SpaceBetweenLines;
  for (int32_t r = 1; r <= kChordSheetRowsPerScreen; ++r)
    rowY_[r] = rowY_[r - 1] + step + (FNRowHasExtraSpace(base + r - 1) ? settings_.SectionSpace : 0);
}

bool TChordSheetLayout::SectionBreakAfter(int32_t bar) const {
  return settings_.NewLinePerSection && bar >= 1 && bar <= kLastChordSlotIndex && PartMarkers[bar] != 0;
}

int32_t TChordSheetLayout::CalcMeasureOfRow(int32_t row) const {
  if (row < 1) return 1;
  const int32_t k = static_cast<int32_t>(rowStarts_.size());
  if (row <= k) return rowStarts_[row - 1];
  // With row starts 1 and 5 and a tail at 7, row 4 begins at 7 + (4 - 2 - 1) * 4 = 11.
  return tailStart_ + (row - k - 1) * settings_.BarsPerLine;
}

int32_t TChordSheetLayout::FnMeasuresPerRow(int32_t row) const {
  return CalcMeasureOfRow(row + 1) - CalcMeasureOfRow(row);
}

int32_t TChordSheetLayout::CalcRowOfMeasure(int32_t bar) const {
  bar = std::max(bar, 1);
  if (bar >= tailStart_) return static_cast<int32_t>(rowStarts_.size()) + 1 + (bar - tailStart_) / settings_.BarsPerLine;
  // The zero-based index of the first start beyond the bar equals the one-based row holding it:
  // with starts 1 and 5, bar 3 gives 1 and bar 6 gives 2.
  const auto it = std::upper_bound(rowStarts_.begin(), rowStarts_.end(), bar);
  return static_cast<int32_t>(it - rowStarts_.begin());
}

bool TChordSheetLayout::FNRowHasExtraSpace(int32_t row) const {
  if (!settings_.NewLinePerSection || row > static_cast<int32_t>(rowStarts_.size())) return false;
  return SectionBreakAfter(CalcMeasureOfRow(row + 1) - 1);
}

int32_t TChordSheetLayout::StartMeasureOfScreen(int32_t screen) const {
  return CalcMeasureOfRow(FnAbsRowOfScreen(std::max(screen, 1)));
}

int32_t TChordSheetLayout::ScreenOfBar(int32_t bar) const {
  return (CalcRowOfMeasure(bar) - 1) / kChordSheetRowsPerScreen + 1;
}

int32_t TChordSheetLayout::CellCount() const {
  return StartMeasureOfScreen(screen_ + 1) - StartMeasureOfScreen(screen_);
}

int32_t TChordSheetLayout::CellOfBar(int32_t bar) const {
  const int32_t cell = bar - StartMeasureOfScreen(screen_) + 1;
  return cell >= 1 && cell <= CellCount() ? cell : 0;
}

int32_t TChordSheetLayout::FnScreenRowOfcell(int32_t cell) const {
  return CalcRowOfMeasure(BarOfCell(cell)) - FnAbsRowOfScreen(screen_) + 1;
}

int32_t TChordSheetLayout::FNScreenYPosOfRow(int32_t row) const {
  row = std::clamp(row, 1, kChordSheetRowsPerScreen + 1);
  return rowY_[row - 1];
}

int32_t TChordSheetLayout::RowOfYPos(int32_t y) const {
  // Entry 0 is skipped, so a y above the sheet gives row 1. An edge belongs to the row below it:
  // with edges 22 and 44, y 22 is in row 2.
  const auto it = std::upper_bound(rowY_.begin() + 1, rowY_.end(), y);
  if (it == rowY_.end()) return kChordSheetRowsPerScreen;
  return static_cast<int32_t>(it - rowY_.begin());
}

int32_t TChordSheetLayout::RowTop(int32_t row) const {
  return geometry_.ToolBarHeight + 2 + geometry_.YOffset + FNScreenYPosOfRow(row);
}

TSheetRect TChordSheetLayout::NumberRect(int32_t cell) const {
  const int32_t bar = BarOfCell(cell);
  const int32_t absRow = CalcRowOfMeasure(bar);
  const int32_t index = bar - CalcMeasureOfRow(absRow);
  const int32_t top = RowTop(absRow - FnAbsRowOfScreen(screen_) + 1);
  // With the default sizes the second bar of a row has its number box at 3 + 120 = 123 to 142, and
  // ChordRect continues at 143 to 242.
  const int32_t left = 3 + index * (geometry_.NumberWidth + geometry_.CellWidth);
  return {left, top, left + geometry_.NumberWidth - 1, top + geometry_.LineHeight + geometry_.SpaceBetweenLines - 1};
}

TSheetRect TChordSheetLayout::ChordRect(int32_t cell) const {
  TSheetRect r = NumberRect(cell);
  r.Left = r.Right + 1;
  r.Right = r.Left + geometry_.CellWidth - 1;
  return r;
}

namespace {

// The index within its row of the cell an x falls in (number box and chord
// area together), -1 left of the first.
int32_t IndexInRow(int32_t x, const TSheetGeometry& g) {
  // Division truncates towards zero, so without this test an x just left of the margin would count
  // as index 0.
  if (x < 3) return -1;
  return (x - 3) / std::max(1, g.NumberWidth + g.CellWidth);
}

}  // namespace

int32_t TChordSheetLayout::CellAtChordArea(int32_t x, int32_t y) const {
  const int32_t row = RowOfYPos(y - (geometry_.ToolBarHeight + 2 + geometry_.YOffset));
  const int32_t index = IndexInRow(x, geometry_);
  const int32_t absRow = row + FnAbsRowOfScreen(screen_) - 1;
  // Right of a row cut short, the index would run on into the next row's bars.
  if (index < 0 || index >= FnMeasuresPerRow(absRow)) return 0;
  const int32_t cell = CalcMeasureOfRow(absRow) + index - StartMeasureOfScreen(screen_) + 1;
  // RowOfYPos clamps and the index spans both areas, so the rectangle decides: points in the
  // number box, in section space or outside the rows give 0.
  return ChordRect(cell).Contains(x, y) ? cell : 0;
}

int32_t TChordSheetLayout::CellAtNumberBox(int32_t x, int32_t y) const {
  const int32_t row = RowOfYPos(y - (geometry_.ToolBarHeight + 2 + geometry_.YOffset));
  const int32_t index = IndexInRow(x, geometry_);
  const int32_t absRow = row + FnAbsRowOfScreen(screen_) - 1;
  if (index < 0 || index >= FnMeasuresPerRow(absRow)) return 0;
  const int32_t cell = CalcMeasureOfRow(absRow) + index - StartMeasureOfScreen(screen_) + 1;
  return NumberRect(cell).Contains(x, y) ? cell : 0;
}

void TChordSheetLayout::VisibleRows(int32_t top, int32_t bottom, int32_t& first, int32_t& last) const {
  const int32_t base = geometry_.ToolBarHeight + 2 + geometry_.YOffset;
  first = RowOfYPos(top - base);
  last = RowOfYPos(bottom - base);
}

int32_t SheetBarOfTick(int32_t tick) { return TickToMeasure(std::clamp(tick, 0, kMaxSheetTick)); }

int32_t SheetFirstTickOfBar(int32_t bar) { return MeasureToTick(std::max(bar, 1)); }

int32_t SheetTicksPerBeat(int32_t bar) { return std::max(1, TicksPerBeatAtMeasure(std::max(bar, 1))); }

int32_t SheetBeatsOfBar(int32_t bar) {
  const int32_t len = SheetFirstTickOfBar(bar + 1) - SheetFirstTickOfBar(bar);
  return std::max(1, len / SheetTicksPerBeat(bar));
}

// An odd bar ends in a group of a single beat: 5 beats make 3 groups.
int32_t BeatGroupsOfBar(int32_t bar) { return (SheetBeatsOfBar(bar) + 1) / 2; }

int32_t BeatGroupOfTick(int32_t tick) {
  const int32_t bar = SheetBarOfTick(tick);
  return (tick - SheetFirstTickOfBar(bar)) / (2 * SheetTicksPerBeat(bar)) + 1;
}

int32_t BeatGroupStartTick(int32_t bar, int32_t group) {
  return SheetFirstTickOfBar(bar) + (std::max(group, 1) - 1) * 2 * SheetTicksPerBeat(bar);
}

int32_t BeatInBarOfTick(int32_t tick) {
  const int32_t bar = SheetBarOfTick(tick);
  return (tick - SheetFirstTickOfBar(bar)) / std::max(1, TicksPerBeatAtTick(tick)) + 1;
}

int32_t BeatWidthOfBar(int32_t areaWidth, int32_t bar) {
  const int32_t beats = SheetBeatsOfBar(bar);
  return areaWidth / (beats + beats % 2);
}

int32_t ChordTextRoom(int32_t slot, int32_t beat, int32_t left, int32_t right) {
  const int32_t room = right - (left + 2) - 1;
  // Testing the index first keeps the read inside the array; past the last slot counts as empty.
  const bool nextEmpty = slot + 1 > kLastChordSlotIndex || SongChords[slot + 1] == 0;
  return beat % 2 == 1 && nextEmpty ? 2 * room : room;
}

int32_t ChordSheetEndTick() {
  int32_t end = Song.TimeVars ? std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick) : 0;
  if (LastChordSlot >= 0) end = std::max(end, BeatNumberToTick(LastChordSlot + 1));
  return end;
}

int32_t CursorMoveTarget(TSheetMove move, int32_t cursorTime, int32_t barsPerLine) {
  const int32_t bar = SheetBarOfTick(cursorTime);
  const int32_t first = SheetFirstTickOfBar(bar);
  switch (move) {
    case TSheetMove::Up:
    case TSheetMove::Down: {
      const int32_t target = move == TSheetMove::Up ? bar - barsPerLine : bar + barsPerLine;
      if (target < 1) return -1;
      // The same place in the target bar, never past its last beat.
      const int32_t lastBeat = SheetFirstTickOfBar(target + 1) - SheetTicksPerBeat(target + 1);
      return std::max(std::min(SheetFirstTickOfBar(target) + cursorTime - first, lastBeat), 0);
    }
    case TSheetMove::Left: {
      const int32_t prev = std::max(bar - 1, 1);
      const int32_t beat = SheetTicksPerBeat(prev);
      // From a bar's start back into an odd bar the step is one beat, the size of that bar's last
      // group. In 3/4 with 120 ticks per beat, bar 2 starts at 360 and Left gives 240; two beats
      // would give 120, inside the first group.
      const bool oneBeat = bar > 1 && SheetBeatsOfBar(prev) % 2 == 1 && cursorTime == first;
      return std::max(cursorTime - (oneBeat ? beat : 2 * beat), 0);
    }
    case TSheetMove::Right:
      // The next bar's start caps the step for the same reason: in that 3/4 bar, Right from 240
      // goes to 360 and not to 480.
      return std::min({cursorTime + 2 * std::max(1, TicksPerBeatAtTick(cursorTime)), kMaxSheetTick,
                       SheetFirstTickOfBar(bar + 1)});
    case TSheetMove::Enter:
      return std::min(cursorTime + 2 * std::max(1, TicksPerBeatAtTick(cursorTime)), kMaxSheetTick);
  }
  return -1;
}

void StartDragSelection(TSheetSelection& s, int32_t startCell) {
  s.StartCell = startCell;
  s.MostRecentCell = 0;
  if (startCell >= 1) s.FromCell = s.ThruCell = startCell;
  else s.Clear();
}

// A cell outside the selection extends it; inside, the previous cell tells which side shrinks.
// After a drag from 3 to 8, cell 6 sets ThruCell to 6; after a drag from 8 to 3, cell 5 sets
// FromCell to 5.
void DragSelectStep(TSheetSelection& s, int32_t c) {
  if (c < s.FromCell) {
    s.FromCell = c;
  } else if (c > s.ThruCell) {
    s.ThruCell = c;
  } else if (s.MostRecentCell != 0) {
    const int32_t p = s.MostRecentCell;
    if (c < p && s.StartCell < c && c < s.ThruCell) {
      s.ThruCell = c;  // shrinks from the right
    } else if (p < c && c < s.StartCell && s.FromCell < c) {
      s.FromCell = c;  // shrinks from the left
    } else if (s.StartCell < c || s.StartCell >= s.ThruCell) {
      // Back at the start after a drag to the left, the cells left of it are dropped. Otherwise
      // the step changes nothing, MostRecentCell included.
      if (c >= s.StartCell && s.FromCell < s.StartCell) s.FromCell = s.StartCell;
      else return;
    } else {
      s.ThruCell = s.StartCell;
    }
  }
  s.MostRecentCell = c;
}

void ShiftSelectFromCursor(TSheetSelection& s, int32_t cursorCell, int32_t c) {
  if (c == cursorCell || c <= 0 || cursorCell <= 0) return;
  s.FromCell = std::min(c, cursorCell);
  s.ThruCell = std::max(c, cursorCell);
}

void ShiftMoveNearerEnd(TSheetSelection& s, int32_t c) {
  if (c <= 0) return;
  // On a tie the left end moves: with cells 2 to 6 selected, cell 4 leaves 4 to 6.
  if (std::abs(c - s.ThruCell) < std::abs(c - s.FromCell)) s.ThruCell = c;
  else s.FromCell = c;
}

int32_t FnEndMeasureToCopyForDrag(int32_t grabbedBar) {
  if (grabbedBar < 1) return 1;
  const int32_t m = LastPartMarkerBar;
  // m is an index into PartMarkers, so the last marked bar is m + 1. From there on the sheet's end
  // bounds the section, at least one bar past the grabbed one.
  if (grabbedBar >= m + 1) return std::max(grabbedBar + 1, SheetBarOfTick(ChordSheetEndTick()));
  for (int32_t b = grabbedBar + 1; b <= m + 1 && b <= kPartMarkerCount; ++b)
    if (PartMarkers[b - 1] != 0) return b;
  return m + 1;
}

int32_t LoopFromTick(int32_t fromTick, int32_t thruTick) {
  if (fromTick < 0 || thruTick <= 0 || thruTick < fromTick) return 0;
  return fromTick;
}

int32_t LoopThruTick(int32_t fromTick, int32_t thruTick) {
  // Unlike ChordSheetEndTick, the fallback below ignores chords beyond the song and audio ends.
  if (fromTick >= 0 && thruTick >= fromTick) return thruTick;
  return Song.TimeVars ? std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick) : 0;
}

}  // namespace vx
