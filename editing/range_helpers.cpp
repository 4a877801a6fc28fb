/*
 * Copies, moves, deletes, shifts and counts events of a track's linked list within a tick range.
 * Moving and deleting share UnlinkRange, which starts at the track's cursor, so ChaseAllTracks
 * must first bring the cursors to the start of the range. UnlinkRange lowers the track's own
 * EventCount; the song-wide, clipboard and moved-event counts are left to the callback given to
 * it. Sliding is a move into a private chain, a shift of its times and a merge back.
 */
#include "editing/range_helpers.h"

#include <algorithm>
#include <cstring>

#include "core/error_box_hook.h"
#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "song/text_pool.h"
#include "editing/data_filter.h"
#include "editing/engine_suspension.h"
#include "song/song_clipboard.h"
#include "editing/undo_history.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TRangeHelpersVars RangeHelpersVars;
namespace {

constexpr int32_t kMaxEventTick = 16777215;

bool ValidSlot(int slot) { return slot >= 1 && slot <= kTrackSlotCount; }

bool IsAudioSlot(int slot) { return Song.TrackVars->TrackType[slot] == 2 || Song.TrackVars->TrackType[slot] == 3; }

// Frees one unlinked node with what it owns (text, payload, and the region of
// an audio slot).
void FreeUnlinkedEvent(EvPntr e, bool withAudio) {
  EvPntr walk = nullptr;
  EvPntr first = e;
  EvPntr last = e;
  FreeEventRange(walk, first, last, withAudio);
}

// The walk of moves and deletes: from the slot's chased cursor while the time
// is within the range; `take` decides, `taken` receives each unlinked node.
template <typename Take, typename Taken>
void UnlinkRange(int slot, int32_t fromTick, int32_t thruTick, Take take, Taken taken) {
  EvPntr& head = Song.TrackEventHeads[slot];
  EvPntr& tail = Song.TrackEventTails[slot];
  EvPntr& cursor = Song.TrackEventCursors[slot];
  if (!head || Song.TrackVars->EventCount[slot] == 0 || !cursor) return;
  if (cursor->TimeStamp < fromTick || cursor->TimeStamp > thruTick) return;
  // pred is the last event kept before the cursor. It is null only while the cursor is the head,
  // and that case changes head instead of pred->next.
  EvPntr pred = cursor != head ? GetEventBeforeCursor(slot) : nullptr;
  for (;;) {
    EvPntr e = cursor;
    if (!take(e)) {
      pred = e;
      if (e == tail) break;
      cursor = e->next;
    } else {
      const bool wasLast = e == tail;
      EvPntr next = wasLast ? nullptr : e->next;
      if (e != head)
        pred->next = next;
      else if (!wasLast)
        head = next;
      else
        head = nullptr;
      --Song.TrackVars->EventCount[slot];
      e->next = nullptr;
      taken(e);
      // With the tail gone, tail and cursor fall back to the last kept event, or to null when the
      // list is empty, so neither points at a node handed to `taken`.
      if (wasLast) {
        if (head) {
          tail = pred;
          cursor = pred;
        } else {
          tail = nullptr;
          cursor = nullptr;
        }
        break;
      }
      cursor = next;
    }
    if (cursor->TimeStamp > thruTick) break;
  }
}

}  // namespace

bool AdvanceTrackCursor(int slot) {
  // Refuses to step past the tail, so the cursor always stays on an event of the list.
  if (!ValidSlot(slot) || !Song.TrackEventCursors[slot] || Song.TrackEventCursors[slot] == Song.TrackEventTails[slot]) return false;
  Song.TrackEventCursors[slot] = Song.TrackEventCursors[slot]->next;
  return true;
}

bool CheckThruNotLessThanFrom(int32_t from, int32_t thru) {
  if (thru >= from) return true;
  ShowErrorBox(PS(300), PS(28));
  return false;
}

int32_t CountSelectedMidiTracks() {
  int32_t n = 0;
  for (int s = 1; s <= kSongTrackCount; ++s)
    if (Song.TrackVars->Selected[s] || s == Song.TrackVars->CurrentTrack) ++n;
  return n;
}

// The caller must place srcCursor on the first event wanted; it ends on the last event examined.
// The destination pointers are written only when something was copied, otherwise they keep their
// values and the result is false.
bool CopyTrackEventsToChain(uint8_t kind, int32_t fromTick, int32_t thruTick, bool includeOthers,
                            bool includeNodes, bool useFilter, EvPntr& srcCursor, EvPntr& srcHead,
                            EvPntr& srcTail, EvPntr& destCurrent, EvPntr& destFirst, EvPntr& destLast) {
  if (!srcHead || !srcCursor || srcCursor->TimeStamp < fromTick || srcCursor->TimeStamp > thruTick) return false;
  EvPntr first = nullptr;
  EvPntr last = nullptr;
  for (;;) {
    const EvPntr e = srcCursor;
    const bool node = IsNodeController(e);
    // includeNodes admits node controllers and includeOthers admits everything else; the data
    // filter applies on top of both.
    const bool take = (!useFilter || EventPassesDataFilter(e)) && (includeNodes || !node) && (includeOthers || node);
    if (take && !(kind == kCopyNoAudio && e->EventType == kAudioEventType)) {
      EvPntr c = CopyEvent(e);
      if (!c) {
        // A failed copy ends the walk but keeps the events copied so far, so the result can be
        // true for a partial chain. The flag tells the two apart and is not cleared here.
        RangeHelpersVars.ChainCopyIncomplete = true;
        break;
      }
      // Times become relative to From, except for kCopyAbsolute: an event at 1000 with From at 960
      // is stored at 40.
      if (kind != kCopyAbsolute) c->TimeStamp -= fromTick;
      if (kind == kCopyToClipboard)
        ++ClipboardEventCount;
      else if (kind == kCopyToUndoLevel)
        ++UndoVars.UndoLevelEventCount[GetCurrentUndoLevel()];
      if (!first)
        first = c;
      else
        last->next = c;
      last = c;
    }
    if (srcCursor == srcTail || !srcCursor->next || srcCursor->next->TimeStamp > thruTick) break;
    srcCursor = srcCursor->next;
  }
  if (!first) return false;
  destFirst = first;
  destLast = last;
  destCurrent = last;
  return true;
}

// The chain pointers come in the order last, first, current, unlike in CopyTrackEventsToChain; all
// have the same type, so the compiler does not notice a swap. A chain passed in is replaced, not
// extended, and stays as it was when nothing is taken.
void MoveTrackEventsToChain(uint8_t kind, int32_t fromTick, int32_t thruTick, bool includeOthers,
                            bool includeNodes, bool useFilter, EvPntr& destLast, EvPntr& destFirst,
                            EvPntr& destCurrent, int slot) {
  if (!ValidSlot(slot)) return;
  TEngineOffLists engineOff;
  ChaseAllTracks(fromTick);
  bool any = false;
  auto take = [&](EvPntr e) {
    const bool node = IsNodeController(e);
    // With the filter on, the filter alone decides about node controllers and includeNodes has no
    // effect.
    return !((useFilter && !EventPassesDataFilter(e)) || (node && !includeNodes && !useFilter) ||
             (!node && !includeOthers));
  };
  auto taken = [&](EvPntr e) {
    // Clipboard events leave the song total and become relative to ClipboardFrom. For an undo
    // level the times stay absolute and only MovedEventCount rises; the caller must zero it
    // beforehand.
    if (kind == kCopyToClipboard) {
      ++ClipboardEventCount;
      --TotalEventCount;
      e->TimeStamp -= ClipboardFrom;
    } else if (kind == kCopyToUndoLevel) {
      ++RangeHelpersVars.MovedEventCount;
    }
    if (!any)
      destFirst = e;
    else
      destLast->next = e;
    destLast = e;
    destCurrent = e;
    any = true;
  };
  UnlinkRange(slot, fromTick, thruTick, take, taken);
  if (any) destLast->next = nullptr;
}

void DeleteTrackEventsInRange(int32_t fromTick, int32_t thruTick, int slot, bool useFilter) {
  if (!ValidSlot(slot) || Song.TrackVars->EventCount[slot] == 0 || !Song.TrackEventHeads[slot]) return;
  TEngineOffLists engineOff;
  ChaseAllTracks(fromTick);
  // Slots of type 2 or 3 also give up the audio region each event owns.
  const bool withAudio = IsAudioSlot(slot);
  UnlinkRange(
      slot, fromTick, thruTick, [&](EvPntr e) { return !useFilter || EventPassesDataFilter(e); },
      [&](EvPntr e) {
        --TotalEventCount;
        FreeUnlinkedEvent(e, withAudio);
      });
  UpdateSongEnd();
  RecountMidiTracks();
}

int32_t DeleteInferredBarClicks(int32_t fromTick, int32_t thruTick, int slot) {
  if (!ValidSlot(slot) || Song.TrackVars->EventCount[slot] == 0 || !Song.TrackEventHeads[slot]) return 0;
  TEngineOffLists engineOff;
  ChaseAllTracks(fromTick);
  int32_t deleted = 0;
  UnlinkRange(
      slot, fromTick, thruTick, [](EvPntr e) { return (e->EventType & 0xF0) == 0x90 && e->ByteB % 12 == 7; },
      [&](EvPntr e) {
        --TotalEventCount;
        ++deleted;
        FreeUnlinkedEvent(e, false);
      });
  UpdateSongEnd();
  RecountMidiTracks();
  return deleted;
}

void SlideTrackEvents(int slot, int32_t offset, int32_t fromTick, bool useFilter, int32_t thruTick) {
  if (!ValidSlot(slot)) return;
  TEngineOffLists engineOff;
  RangeHelpersVars.MovedEventCount = 0;
  EvPntr first = nullptr, last = nullptr, current = nullptr;
  // This kind keeps absolute times and leaves TotalEventCount alone, which stays right because the
  // same events return to the track.
  MoveTrackEventsToChain(kCopyToUndoLevel, fromTick, thruTick, true, true, useFilter, last, first, current, slot);
  if (RangeHelpersVars.MovedEventCount == 0 || !first) return;
  for (EvPntr e = first;; e = e->next) {
    // The sum is formed in 64 bits so that it cannot overflow before the clamp. An offset of -100
    // takes events at 40 and 130 to 0 and 30; one offset for all keeps the chain in time order.
    e->TimeStamp = static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(e->TimeStamp) + offset, 0, kMaxEventTick));
    if (e == last) break;
  }
  ScratchHead = first;
  ScratchTail = last;
  ScratchCursor = first;
  MergeScratchIntoTrack(slot, false);
  // UnlinkRange took these events off the track's count, so they are added back after the merge.
  Song.TrackVars->EventCount[slot] += RangeHelpersVars.MovedEventCount;
}

// Rebuilds the counts from the lists themselves. Each non-empty slot's cursor is used for the walk
// and ends on its last event, so a position needed later must be chased again. Slots above
// kSongTrackCount add to the total but not to the used tracks.
void RecountAllTrackEvents() {
  TEngineOffLists engineOff;
  TotalEventCount = 0;
  Song.TrackVars->UsedTrackCount = 0;
  Song.TrackVars->LastUsedTrack = 0;
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    int32_t count = 0;
    if (Song.TrackEventHeads[s]) {
      if (s <= kSongTrackCount) {
        ++Song.TrackVars->UsedTrackCount;
        Song.TrackVars->LastUsedTrack = static_cast<uint8_t>(s);
      }
      EvPntr& cursor = Song.TrackEventCursors[s];
      cursor = Song.TrackEventHeads[s];
      count = 1;
      while (cursor != Song.TrackEventTails[s] && cursor->next) {
        cursor = cursor->next;
        ++count;
      }
    }
    Song.TrackVars->EventCount[s] = count;
    TotalEventCount += count;
  }
}

// Counts both ends, so a chain of one event gives 1. If last is null or not in the chain, the
// count runs to the end of the list.
int32_t CountChainEvents(int32_t, EvPntr first, EvPntr last) {
  if (!first) return 0;
  int32_t n = 1;
  for (EvPntr e = first; e != last && e->next; e = e->next) ++n;
  return n;
}

}  // namespace vx
