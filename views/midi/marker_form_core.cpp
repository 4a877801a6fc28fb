/*
 * Reads and edits the global MarkerList for a two-column grid. Grid rows count from 0 while
 * MarkerTick, MarkerName and SetMarkerName take numbers from 1, so a row is shifted by one for
 * those calls but indexes Markers directly. Both edits refuse while the clock runs, mark the song
 * modified and sort after a time change, which can move the edited marker to another row.
 */
#include "views/midi/marker_form_core.h"

#include <cstdlib>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "song/marker_edit.h"
#include "song/marker_time_text.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

constexpr int32_t kMaxMarkerTick = 16777215;

bool ClockRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }
bool HasRow(int32_t row) { return row >= 0 && row < MarkerList.Count; }

}  // namespace

int32_t MarkerGridRowCount() { return MarkerList.Count > 0 ? MarkerList.Count : 1; }

std::string MarkerCellText(int32_t row, int32_t col) {
  if (MarkerList.Count <= 0) return col == 0 && row == 0 ? PS(1790) : std::string();
  if (!HasRow(row)) return {};
  if (col == 1) return MarkerName(row + 1);
  const int32_t t = MarkerTick(row + 1);
  return ShowSMPTE ? FormatMarkerTimeSMPTE(t) : FormatMarkerTimeMBT(t);
}

std::string MarkerEditText(int32_t row, int32_t col) { return HasRow(row) ? MarkerCellText(row, col) : std::string(); }

bool CommitMarkerEdit(int32_t row, int32_t col, const std::string& text) {
  if (ClockRunning() || !HasRow(row)) return false;
  if (col == 0) {
    const int32_t t = ParseTimeText(text);
    if (t != -1) MarkerList.Markers[row].Tick = t > kMaxMarkerTick ? kMaxMarkerTick : t;
    SortMarkers();
  } else {
    SetMarkerName(row + 1, text);
  }
  Song.SongModified = true;
  return true;
}

bool NudgeMarkerTime(int32_t row, int32_t delta) {
  if (ClockRunning() || !HasRow(row)) return false;
  // The sum is taken in 64 bits so that a large delta cannot overflow before the clamp.
  int64_t t = static_cast<int64_t>(MarkerList.Markers[row].Tick) + delta;
  if (t < 0) t = 0;
  if (t > kMaxMarkerTick) t = kMaxMarkerTick;
  MarkerList.Markers[row].Tick = static_cast<int32_t>(t);
  Song.SongModified = true;
  SortMarkers();
  return true;
}

// Relies on the markers being sorted by tick. With ticks 0, 480 and 960, tick 500 gives row 1; of
// several markers exactly on tick the first one wins.
int32_t MarkerRowAtLocation(int32_t tick) {
  const int32_t n = MarkerList.Count;
  if (n <= 0) return -1;
  if (tick < MarkerTick(1)) return 0;
  if (tick > MarkerTick(n)) return n - 1;
  int32_t last = 0;
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t t = MarkerTick(i);
    if (t == tick) return i - 1;
    if (t < tick) last = i - 1;
  }
  return last;
}

int32_t FindMarkerRow(int32_t tick, const std::string& name) {
  for (int32_t i = 1; i <= MarkerList.Count; ++i)
    if (MarkerTick(i) == tick && MarkerName(i) == name) return i - 1;
  return -1;
}

bool MarkerCloseToTick(int32_t row, int32_t tick, int32_t ppq) {
  if (!HasRow(row)) return false;
  return std::llabs(static_cast<long long>(MarkerTick(row + 1)) - tick) < 6LL * ppq;
}

int32_t RowAfterDelete(int32_t row) {
  if (MarkerList.Count <= 0) return 0;
  // With five markers row 2 gives 3, and the last row, 4, stays 4.
  return row + 1 < MarkerList.Count - 1 ? row + 1 : MarkerList.Count - 1;
}

}  // namespace vx
