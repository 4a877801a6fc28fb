#pragma once
// Tempo lists beside the tempo map: the tempo clipboard (times relative to
// ClipboardFrom), the paste list a paste builds and consumes, and the copy
// routine the undo history uses for its per-level tempo copies.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

struct TTempoClipboard {
  int32_t TempoClipboardCount = 0;
  TempoRec* TempoClipboardHead = nullptr;
  TempoRec* TempoClipboardTail = nullptr;
  TempoRec* TempoClipboardCursor = nullptr;
  int32_t TempoPasteCount = 0;
  TempoRec* TempoPasteHead = nullptr;
  TempoRec* TempoPasteTail = nullptr;
  TempoRec* TempoPasteCursor = nullptr;
};
extern TTempoClipboard TempoClip;

// Copies the records from srcCursor on with Time in from..thru into a new
// destination list, each Time less from. Kind 1 counts into the clipboard,
// 2 into the undo level's tempo copy, 3 into the paste list. False when
// memory ran out (the partial copy is freed).
bool CopyTempoRange(uint8_t kind, int32_t from, int32_t thru, TempoRec*& srcCursor, TempoRec* srcFirst,
                    TempoRec*& srcLast, TempoRec*& destCursor, TempoRec*& destFirst, TempoRec*& destLast,
                    uint8_t level = 0);
// The map's tempo changes in from..thru into the clipboard.
bool SaveTempoRangeForUndo(int32_t from, int32_t thru);
void FreeTempoUndoCopy();
void FreeUndoLevelTempoCopy(uint8_t level);
void FreeTempoList(TempoRec*& cursor, TempoRec*& first, TempoRec*& last);
// Unlinks the map's records in from..thru into the clipboard (kind 1) or the
// paste list (kind 2); the map keeps a tempo at tick 0.
void MoveTempoRange(uint8_t kind, int32_t from, int32_t thru, TempoRec*& destCursor, TempoRec*& first,
                    TempoRec*& last);
void CutTempoRangeToClipboard(int32_t from, int32_t thru, bool closeGap);
// The paste list := count copies of the clipboard from start, one clipboard
// range apart.
bool RepeatTempoClipboard(int32_t start, int32_t count);
// Inserts every record of the paste list into the map and empties the list.
void PasteTempoListIntoMap();
// Pastes the clipboard at a tick, repeated; mode 3 inserts (later tempo
// changes move on by the pasted length).
void PasteTempoClipboard(int32_t at, uint16_t repeats, uint8_t mode);

}  // namespace vx
