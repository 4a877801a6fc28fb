/*
 * Keeps whole-array copies of the song's chords, marks, flags and part markers for each undo level
 * and trades them with the live arrays. The functions registered at the end drive it: opening a
 * level frees its old copies and, for a command that takes chords, saves new ones. Restoring swaps
 * copy and song in place, so the same call serves undo and redo. Each buffer belongs to the level
 * that points to it, and a move hands it on without copying the bytes.
 */
#include "chords/chord_undo_copies.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "chords/chord_clipboard.h"
#include "song/song_chords.h"
#include "core/memory.h"
#include "editing/undo_history.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TChordUndoCopiesVars ChordUndoCopiesVars;
namespace {

bool ValidLevel(int level) { return level >= 0 && level < kUndoChordLevels; }

struct TArrayRef {
  uint8_t* song;
  size_t bytes;
};

TArrayRef ChordsArray() { return {reinterpret_cast<uint8_t*>(SongChords), sizeof SongChords}; }
TArrayRef MarksArray() { return {&ChordMarks[0][0], sizeof ChordMarks}; }
TArrayRef FlagsArray() { return {&ChordExceptions[0][0], sizeof ChordExceptions}; }
TArrayRef MarkersArray() { return {PartMarkers, sizeof PartMarkers}; }

// Reuses a buffer the copy already has. The whole array is copied whatever the count, because
// SwapCopy later exchanges the full size.
bool SaveCopy(TUndoChordCopy& copy, TArrayRef arr, int32_t count) {
  if (!copy.Data) copy.Data = static_cast<uint8_t*>(MemAlloc(arr.bytes));
  if (!copy.Data) return false;
  std::memcpy(copy.Data, arr.song, arr.bytes);
  copy.Held = true;
  copy.Count = count;
  return true;
}

void SwapCopy(TUndoChordCopy& copy, TArrayRef arr) {
  std::swap_ranges(arr.song, arr.song + arr.bytes, copy.Data);
}

void FreeCopy(TUndoChordCopy& copy) {
  MemFree(copy.Data);
  copy.Data = nullptr;
  copy.Count = 0;
  copy.Held = false;
}

}  // namespace

bool SaveUndoLevelChords(int level, bool markers) {
  if (!ValidLevel(level)) return false;
  TUndoLevelChords& l = ChordUndoCopiesVars.UndoLevelChords[level];
  const int32_t chords = LastChordSlot + 1;
  return SaveCopy(l.Chords, ChordsArray(), chords) && SaveCopy(l.Marks, MarksArray(), chords) &&
         SaveCopy(l.Flags, FlagsArray(), chords) &&
         (!markers || SaveCopy(l.PartMarkers, MarkersArray(), LastPartMarkerBar + 1));
}

void ExchangeUndoLevelChords(int level) {
  if (!ValidLevel(level)) return;
  TUndoLevelChords& l = ChordUndoCopiesVars.UndoLevelChords[level];
  // Both counts are read before the swaps, since the last-used values are rewritten below while
  // the copies must take the song's former counts.
  const int32_t songChords = LastChordSlot + 1;
  const int32_t songMarkers = LastPartMarkerBar + 1;
  int32_t restoredChords = -1;
  auto exchange = [](TUndoChordCopy& copy, TArrayRef arr, int32_t songCount) -> int32_t {
    // Held tells a saved empty array (count 0, still restored) from no copy at all, which answers
    // -1 and leaves the song's array alone.
    if (!copy.Data || !(copy.Count != 0 || copy.Held)) return -1;
    SwapCopy(copy, arr);
    const int32_t former = copy.Count;
    copy.Count = songCount;
    copy.Held = true;
    return former;
  };
  const int32_t c = exchange(l.Chords, ChordsArray(), songChords);
  if (c >= 0) restoredChords = c;
  exchange(l.Marks, MarksArray(), songChords);
  exchange(l.Flags, FlagsArray(), songChords);
  // A count turns back into a last index: 17 gives slot 16, and 0 gives -1.
  if (restoredChords >= 0) LastChordSlot = restoredChords - 1;
  const int32_t m = exchange(l.PartMarkers, MarkersArray(), songMarkers);
  if (m >= 0) LastPartMarkerBar = m - 1;
}

void FreeUndoLevelChords(int level) {
  if (!ValidLevel(level)) return;
  TUndoLevelChords& l = ChordUndoCopiesVars.UndoLevelChords[level];
  FreeCopy(l.Chords);
  FreeCopy(l.Marks);
  FreeCopy(l.Flags);
}

void FreeUndoLevelPartMarkers(int level) {
  if (ValidLevel(level)) FreeCopy(ChordUndoCopiesVars.UndoLevelChords[level].PartMarkers);
}

void MoveUndoLevelChords(int from, int to) {
  if (!ValidLevel(from) || !ValidLevel(to) || from == to) return;
  FreeUndoLevelChords(to);
  FreeUndoLevelPartMarkers(to);
  ChordUndoCopiesVars.UndoLevelChords[to] = ChordUndoCopiesVars.UndoLevelChords[from];
  // The target now has the same pointers, so the source is reset without freeing; two levels must
  // not own one buffer.
  ChordUndoCopiesVars.UndoLevelChords[from] = TUndoLevelChords();
}

void InstallChordUndoPart() {
  TUndoSongPart part;
  // Only the levels of the commands that change the chords keep them: Undo
  // of any other leaves the chords as they are now.
  part.Save = [](uint8_t level, uint8_t command) {
    const bool markers = !ChordUndoCopiesVars.NextChordLevelSkipsPartMarkers;
    // Cleared before the command is checked, so the request ends with this level even when no
    // chords are saved.
    ChordUndoCopiesVars.NextChordLevelSkipsPartMarkers = false;
    FreeUndoLevelChords(level);
    FreeUndoLevelPartMarkers(level);
    if (!UndoCommandTakesChords(command)) return true;
    return SaveUndoLevelChords(level, markers);
  };
  part.Restore = [](uint8_t level) { ExchangeUndoLevelChords(level); };
  part.Free = [](uint8_t level) {
    FreeUndoLevelChords(level);
    FreeUndoLevelPartMarkers(level);
  };
  part.Move = [](uint8_t from, uint8_t to) { MoveUndoLevelChords(from, to); };
  part.ClearClipboard = [] { FreeChordClipboard(); };
  RegisterUndoSongPart(part);
}

}  // namespace vx
