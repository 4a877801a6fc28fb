#pragma once
// The logic of the Markers window, without the window: the grid's texts, the
// commit of a typed cell, nudging, the row that follows the play position and
// the toolbar's delete-near rule. Rows are numbered from 0 (row r is marker
// r + 1).
#include <cstdint>
#include <string>

namespace vx {

// The grid's row count: one per marker, one "End of List" row when empty.
int32_t MarkerGridRowCount();
// Column 0 the time (SMPTE or measure:beat:tick), column 1 the name.
std::string MarkerCellText(int32_t row, int32_t col);
// The text the in-place editor starts with.
std::string MarkerEditText(int32_t row, int32_t col);
// Commits a typed cell: column 0 a time (a text naming no time leaves it),
// column 1 the name. Sorts after a time change. False when nothing could be
// committed (no such marker, the clock runs).
bool CommitMarkerEdit(int32_t row, int32_t col, const std::string& text);
// Keypad + / -: the marker's time by delta ticks, clamped to 0..16,777,215;
// then the list is sorted. False when nothing changed hands.
bool NudgeMarkerTime(int32_t row, int32_t delta);
// The row the selection follows at tick during playback; -1 for an empty list.
int32_t MarkerRowAtLocation(int32_t tick);
// The first row whose time and name match; -1 when none.
int32_t FindMarkerRow(int32_t tick, const std::string& name);
// The toolbar may delete only a marker less than 6 beats from tick.
bool MarkerCloseToTick(int32_t row, int32_t tick, int32_t ppq);
// The row to select after deleting row.
int32_t RowAfterDelete(int32_t row);

}  // namespace vx
