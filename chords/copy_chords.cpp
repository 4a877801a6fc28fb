/*
 * Copies or moves the chord slots of a bar range through a buffer held outside the song tables.
 * CopyChordsBetweenBars turns bars into slot numbers, reads the whole source, clears it for a
 * move, and only then writes, so source and target may overlap. SongChords, ChordMarks and
 * ChordExceptions change together, slot by slot. The copy does not open an undo level itself; that
 * is a separate call.
 */
#include "chords/copy_chords.h"

#include <cstring>
#include <vector>

#include "chords/chord_undo_copies.h"
#include "song/song_chords.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/window_handles.h"
#include "editing/undo_history.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TCopyChordsOptions CopyChordsOpts;
namespace {

struct TSlotRows {
  std::vector<uint16_t> chords;
  std::vector<uint8_t> marks;
  std::vector<uint8_t> flags;
};

// Slots outside the table stay zero in the buffer, so its length is n whatever the range, and
// WriteRows later writes those places as empty slots.
void ReadRows(int32_t a, int32_t n, TSlotRows& rows) {
  rows.chords.assign(n, 0);
  rows.marks.assign(static_cast<size_t>(n) * kChordMarkBytes, 0);
  rows.flags.assign(static_cast<size_t>(n) * kChordExceptionBytes, 0);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t slot = a + i;
    if (slot < 0 || slot > kLastChordSlotIndex) continue;
    rows.chords[i] = SongChords[slot];
    std::memcpy(&rows.marks[i * kChordMarkBytes], ChordMarks[slot], kChordMarkBytes);
    std::memcpy(&rows.flags[i * kChordExceptionBytes], ChordExceptions[slot], kChordExceptionBytes);
  }
}

void WriteRows(int32_t e, const TSlotRows& rows) {
  const int32_t n = static_cast<int32_t>(rows.chords.size());
  for (int32_t i = 0; i < n; ++i) {
    const int32_t slot = e + i;
    if (slot < 0 || slot > kLastChordSlotIndex) continue;
    SongChords[slot] = rows.chords[i];
    std::memcpy(ChordMarks[slot], &rows.marks[i * kChordMarkBytes], kChordMarkBytes);
    std::memcpy(ChordExceptions[slot], &rows.flags[i * kChordExceptionBytes], kChordExceptionBytes);
  }
}

void ClearRows(int32_t a, int32_t l) {
  for (int32_t slot = a; slot <= l; ++slot) {
    if (slot < 0 || slot > kLastChordSlotIndex) continue;
    SongChords[slot] = 0;
    std::memset(ChordMarks[slot], 0, kChordMarkBytes);
    std::memset(ChordExceptions[slot], 0, kChordExceptionBytes);
  }
}

}  // namespace

bool CopyChordsBetweenBars() {
  const int32_t a = TickToBeatRounded(MeasureToTick(CopyChordsOpts.CopyChordsFromBar));
  // The last slot is one beat before the bar after Thru, measured in the Thru bar's own beat
  // length. Bars 3 to 4 with four beats each give l = a + 7 and n = 8.
  const int32_t l = TickToBeatRounded(MeasureToTick(CopyChordsOpts.CopyChordsThruBar + 1) - TicksPerBeatAtMeasure(CopyChordsOpts.CopyChordsThruBar));
  int64_t e = TickToBeatRounded(MeasureToTick(CopyChordsOpts.CopyChordsToBar));
  const int32_t n = l - a + 1;
  if (n <= 0) return false;
  TSlotRows rows;
  ReadRows(a, n, rows);
  if (CopyChordsOpts.CopyChordsMove) ClearRows(a, l);
  for (int i = 1; i <= CopyChordsOpts.CopyChordsRepetitions; ++i) {
    // A block must fit whole: with n = 8 it may start at slot 9,993 but not at 9,994. The target
    // advances by n even when nothing is written.
    if (e + n - 1 <= kLastChordSlotIndex && (!CopyChordsOpts.CopyChordsMove || i == 1)) WriteRows(static_cast<int32_t>(e), rows);
    e += n;
  }
  UpdateLastChordSlot();
  if (CopyChordsOpts.ChordsWindowHandle != NullWindow) PostMessage(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1, 0, 0);
  if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  Song.SongModified = true;
  return true;
}

bool OpenCopyChordsUndoLevel(bool partMarkers) {
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  UndoVars.GenericUndoText = PS(kCopyChordsUndoText);
  ChordUndoCopiesVars.NextChordLevelSkipsPartMarkers = !partMarkers;
  const bool opened = AddUndoLevel(kCopyChordsUndoCommand, false, -1);
  // Reset whether or not the level was opened, so that the choice does not carry over to a later
  // chord level.
  ChordUndoCopiesVars.NextChordLevelSkipsPartMarkers = false;
  return opened;
}

}  // namespace vx
