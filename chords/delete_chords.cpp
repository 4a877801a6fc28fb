/*
 * Removes the chord slots of a bar range and closes the gap by shifting the rest of the table
 * down. Each slot's chord, marks and exceptions are cleared or moved as one, so they stay aligned.
 * The undo level is opened by a separate call, not by the deletion.
 */
#include "chords/delete_chords.h"

#include <algorithm>
#include <cstring>

#include "chords/copy_chords.h"
#include "core/window_handles.h"
#include "editing/undo_history.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TDeleteChordsVars DeleteChordsVars;
namespace {

void ClearSlot(int32_t slot) {
  SongChords[slot] = 0;
  std::memset(ChordMarks[slot], 0, kChordMarkBytes);
  std::memset(ChordExceptions[slot], 0, kChordExceptionBytes);
}

void MoveSlot(int32_t from, int32_t to) {
  SongChords[to] = SongChords[from];
  std::memcpy(ChordMarks[to], ChordMarks[from], kChordMarkBytes);
  std::memcpy(ChordExceptions[to], ChordExceptions[from], kChordExceptionBytes);
}

}  // namespace

bool DeleteChordsOfBars(uint16_t fromBar, uint16_t thruBar) {
  const int32_t a = TickToBeatRounded(MeasureToTick(fromBar));
  const int32_t d = TickToBeatRounded(MeasureToTick(thruBar + 1) - TicksPerBeatAtMeasure(thruBar));
  if (a < 0 || d < a || a > kLastChordSlotIndex) return false;
  // A range that runs past the table is cut at its last slot, and the gap is counted from the cut
  // range.
  const int32_t last = std::min(d, kLastChordSlotIndex);
  for (int32_t s = a; s <= last; ++s) ClearSlot(s);
  const int32_t gap = last - a + 1;
  // Going upwards, each slot is read before it is overwritten. With a = 4 and last = 7 the gap is
  // 4: slot 8 moves to 4, slot 10,000 to 9,996, and the loop below empties 9,997 to 10,000.
  for (int32_t s = last + 1; s <= kLastChordSlotIndex; ++s) MoveSlot(s, s - gap);
  for (int32_t s = kLastChordSlotIndex - gap + 1; s <= kLastChordSlotIndex; ++s) ClearSlot(s);
  UpdateLastChordSlot();
  if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  if (CopyChordsOpts.ChordsWindowHandle != NullWindow) PostMessage(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1, 0, 0);
  Song.SongModified = true;
  return true;
}

bool OpenDeleteChordsUndoLevel() {
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  UndoVars.GenericUndoText = "Delete chords";
  return AddUndoLevel(kDeleteChordsUndoCommand, false, -1);
}

}  // namespace vx
