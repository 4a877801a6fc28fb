/*
 * Copies, cuts and pastes stretches of tempo changes by passing TempoRec records between the
 * song's tempo map and the two lists in TempoClip. A copy or cut fills the clipboard with relative
 * times; a paste expands the clipboard into the paste list at absolute ticks and hands those
 * records to InsertTempo. ClipboardFrom and ClipboardThru must still hold the clipboard's range
 * when pasting, as they give the length of one repeat. The walks end at a list's tail pointer, so
 * the tail must be kept right whenever a list is relinked.
 */
#include "editing/tempo_clipboard.h"

#include <algorithm>
#include <climits>
#include "core/flash_messages.h"
#include "core/message_catalogue.h"

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/song_clipboard.h"
#include "editing/undo_history.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TTempoClipboard TempoClip;
namespace {

// The counts are stored beside the lists, so a copy has to raise the one that belongs to its
// destination. The level matters for kind 2 alone.
int32_t* CounterOf(uint8_t kind, uint8_t level) {
  switch (kind) {
    case 1: return &TempoClip.TempoClipboardCount;
    case 2: return &UndoVars.UndoLevelTempo[level].Count;
    default: return &TempoClip.TempoPasteCount;
  }
}

}  // namespace

// Each next pointer is read before its record is freed, and the walk stops at last, so anything
// linked behind last is left alone. The list's count is the caller's to reset.
void FreeTempoList(TempoRec*& cursor, TempoRec*& first, TempoRec*& last) {
  TempoRec* r = first;
  while (r) {
    TempoRec* next = r == last ? nullptr : r->next;
    FreeTempoRec(r);
    r = next;
  }
  first = last = cursor = nullptr;
}

bool CopyTempoRange(uint8_t kind, int32_t from, int32_t thru, TempoRec*& srcCursor, TempoRec* /*srcFirst*/,
                    TempoRec*& srcLast, TempoRec*& destCursor, TempoRec*& destFirst, TempoRec*& destLast,
                    uint8_t level) {
  destFirst = destLast = destCursor = nullptr;
  TempoRec* s = srcCursor;
  // srcCursor must already stand on the first wanted record: one outside from..thru gives an empty
  // copy that still counts as success.
  if (!s || s->Time < from || s->Time > thru) return true;
  int32_t* counter = CounterOf(kind, level);
  int32_t made = 0;
  while (true) {
    TempoRec* n = AllocTempoRec();
    if (!n) {
      FreeTempoList(destCursor, destFirst, destLast);
      *counter -= made;
      return false;
    }
    ++*counter;
    ++made;
    *n = *s;
    n->next = nullptr;
    // With from at 960, a change at tick 1200 is stored as 240.
    n->Time -= from;
    if (destLast) destLast->next = n;
    else destFirst = n;
    destLast = n;
    if (s == srcLast || !s->next || s->next->Time > thru) break;
    s = s->next;
  }
  srcCursor = s;
  destCursor = destFirst;
  return true;
}

void FreeTempoUndoCopy() {
  if (TempoClip.TempoClipboardCount != 0)
    FreeTempoList(TempoClip.TempoClipboardCursor, TempoClip.TempoClipboardHead, TempoClip.TempoClipboardTail);
  TempoClip.TempoClipboardCount = 0;
}

void FreeUndoLevelTempoCopy(uint8_t level) {
  auto& c = UndoVars.UndoLevelTempo[level];
  if (c.Count != 0) FreeTempoList(c.Current, c.First, c.Last);
  c = {};
}

bool SaveTempoRangeForUndo(int32_t from, int32_t thru) {
  SeekTempoIndexFromTick(from);
  ClipboardFrom = from;
  ClipboardThru = thru;
  FreeTempoUndoCopy();
  // CopyTempoRange advances the cursor it is given, so it gets a local one and TempoCursor stays
  // where the seek left it.
  TempoRec* cursor = TempoCursor;
  const bool ok = CopyTempoRange(1, from, thru, cursor, TempoHead, TempoTail, TempoClip.TempoClipboardCursor,
                                 TempoClip.TempoClipboardHead, TempoClip.TempoClipboardTail);
  // Out of memory part way: the copy was freed, so undo cannot restore the tempo.
  if (!ok) ShowFlashMessage(7000, PS(736));
  Song.SongModified = true;
  if (!ok) ShowFlashMessage(7000, PS(736));
  return ok;
}

void MoveTempoRange(uint8_t kind, int32_t from, int32_t thru, TempoRec*& destCursor, TempoRec*& first,
                    TempoRec*& last) {
  int32_t* counter = kind == 1 ? &TempoClip.TempoClipboardCount : &TempoClip.TempoPasteCount;
  first = last = destCursor = nullptr;
  if (!TempoHead) return;
  ChaseTempoFromTick(from);
  TempoRec* cur = TempoCursor;
  if (!cur || cur->Time < from || cur->Time > thru) return;
  // p is the map record just before the run being removed, the place where the map is joined up
  // again; null means the run starts at the head.
  TempoRec* p = cur == TempoHead ? nullptr : FindPrevTempo(cur);
  bool atEnd = false;
  while (!atEnd && cur->Time <= thru) {
    TempoRec* r = cur;
    ++*counter;
    const bool wasLast = r == TempoTail;
    if (p) p->next = wasLast ? nullptr : r->next;
    else TempoHead = wasLast ? nullptr : r->next;
    if (wasLast) {
      atEnd = true;
      TempoTail = p;
    } else {
      cur = r->next;
    }
    // The copy put back at the head becomes p, so later removals in this loop reconnect behind it.
    if (r->Time == 0) {
      // The map keeps a tempo at tick 0.
      TempoRec* keep = AllocTempoRec();
      if (keep) {
        *keep = *r;
        keep->next = TempoHead;
        if (!TempoHead) TempoTail = keep;
        TempoHead = keep;
        p = keep;
      } else {
        // No memory for the copy: the record stays in the map.
        --*counter;
        r->next = TempoHead;
        if (!TempoHead) TempoTail = r;
        TempoHead = r;
        p = r;
        continue;
      }
    }
    r->next = nullptr;
    // ClipboardFrom is subtracted here, not from, so the caller must set it before a kind 1 move.
    if (kind == 1) r->Time -= ClipboardFrom;
    if (last) last->next = r;
    else first = r;
    last = r;
  }
  destCursor = first;
  TempoCursor = TempoHead;
  TempoMapChanged();
}

void CutTempoRangeToClipboard(int32_t from, int32_t thru, bool closeGap) {
  ClipboardFrom = from;
  ClipboardThru = thru;
  FreeTempoUndoCopy();
  MoveTempoRange(1, from, thru, TempoClip.TempoClipboardCursor, TempoClip.TempoClipboardHead, TempoClip.TempoClipboardTail);
  if (closeGap && TempoTail) {
    // Cutting 480..959 shifts by 480 - 959 - 1 = -480, so a change at 960 lands on 480. The end
    // covers the last tempo record too, which may lie beyond the song's last event.
    const int32_t end = std::max(Song.TimeVars ? Song.TimeVars->EndTick : 0, TempoTail->Time);
    ShiftTemposInRange(from - thru - 1, thru + 1, end);
  }
  Song.SongModified = true;
  RecalcTempoMapMs();
}

bool RepeatTempoClipboard(int32_t start, int32_t count) {
  FreeTempoList(TempoClip.TempoPasteCursor, TempoClip.TempoPasteHead, TempoClip.TempoPasteTail);
  TempoClip.TempoPasteCount = 0;
  const int64_t len = static_cast<int64_t>(ClipboardThru) - ClipboardFrom + 1;
  for (int32_t k = 0; k < count; ++k) {
    for (TempoRec* s = TempoClip.TempoClipboardHead; s; s = s == TempoClip.TempoClipboardTail ? nullptr : s->next) {
      TempoRec* n = AllocTempoRec();
      if (!n) return false;
      *n = *s;
      n->next = nullptr;
      // For a clipboard range of 480 ticks, start 1920 and count 2, a change stored at 120 is
      // pasted at 2040 and 2520. The sum is made in 64 bits and capped at INT32_MAX.
      const int64_t t = s->Time + start + k * len;
      n->Time = static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX));
      if (TempoClip.TempoPasteTail) TempoClip.TempoPasteTail->next = n;
      else TempoClip.TempoPasteHead = n;
      TempoClip.TempoPasteTail = n;
      ++TempoClip.TempoPasteCount;
    }
  }
  TempoClip.TempoPasteCursor = TempoClip.TempoPasteHead;
  return true;
}

void PasteTempoListIntoMap() {
  TempoRec* r = TempoClip.TempoPasteHead;
  while (r) {
    TempoRec* next = r == TempoClip.TempoPasteTail ? nullptr : r->next;
    InsertTempo(r->Time, false, r->Tempo);
    FreeTempoRec(r);
    r = next;
  }
  TempoClip.TempoPasteHead = TempoClip.TempoPasteTail = TempoClip.TempoPasteCursor = nullptr;
  TempoClip.TempoPasteCount = 0;
}

void PasteTempoClipboard(int32_t at, uint16_t repeats, uint8_t mode) {
  const int64_t len = static_cast<int64_t>(ClipboardThru) - ClipboardFrom + 1;
  if (mode == 3 && TempoTail)
    ShiftTemposInRange(static_cast<int32_t>(std::min<int64_t>(len * repeats, INT32_MAX)), at, TempoTail->Time);
  // The later repeats go in first, from at + len on, and the first copy follows below. Each round
  // builds and empties the paste list, so the two do not mix.
  if (repeats > 1 && TempoClip.TempoClipboardCount > 0) {
    RepeatTempoClipboard(static_cast<int32_t>(std::min<int64_t>(at + len, INT32_MAX)), repeats - 1);
    if (TempoClip.TempoPasteCount > 0) PasteTempoListIntoMap();
  }
  if (TempoClip.TempoClipboardCount > 0) {
    RepeatTempoClipboard(at, 1);
    PasteTempoListIntoMap();
  }
  RecalcTempoMapMs();
  Song.SongModified = true;
}

}  // namespace vx
