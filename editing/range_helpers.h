#pragma once
// The toolkit of the range commands: walk one track slot's list between two
// ticks and copy, move, delete, shift or count the events found there, keeping
// the slot's first, last and cursor pointers, its event count in TrackVars and
// the song-wide totals right. Every walk starts at the slot's chased cursor
// and stops at the slot's last event, never at a nil next.
//
// Main thread only. Whatever unlinks, frees or rewrites events of a slot takes
// the engine off the lists first (editing/engine_suspension.h).
#include <cstdint>

#include "core/shared_records.h"
#include "song/song_clipboard.h"  // ClipboardEventCount

namespace vx {

struct TRangeHelpersVars {
  // Events moved or copied by the current move, repeat copy or slide (and the
  // events of a take held in the scratch list while recording).
  int32_t MovedEventCount = 0;
  // Set when a copy could not allocate a node: the chain built so far is
  // complete and terminated, the rest of the range is missing.
  bool ChainCopyIncomplete = false;
};
extern TRangeHelpersVars RangeHelpersVars;

// Copy kinds: 1 song clipboard (relative times, counted into
// ClipboardEventCount), 2 undo level (relative times, counted into the current
// level), 3 as 2 without counting and without audio regions, 4 absolute times,
// counted nowhere.
constexpr uint8_t kCopyToClipboard = 1;
constexpr uint8_t kCopyToUndoLevel = 2;
constexpr uint8_t kCopyNoAudio = 3;
constexpr uint8_t kCopyAbsolute = 4;

// True when thru >= from; otherwise the error box says "Thru can't be less
// than From." and the answer is false. Shared by the range dialogs.
bool CheckThruNotLessThanFrom(int32_t from, int32_t thru);
// False when the cursor is the slot's last event; otherwise moves it on.
bool AdvanceTrackCursor(int slot);
// Slots 1..48 that are selected or are the current track.
int32_t CountSelectedMidiTracks();

// Copies the matching events from srcCursor while their time is within
// fromTick..thruTick into a new chain (one new node each; texts get their own
// pool entry). The caller has chased the slot to fromTick. True when at least
// one event was copied; nothing copied leaves the chain variables untouched.
bool CopyTrackEventsToChain(uint8_t kind, int32_t fromTick, int32_t thruTick, bool includeOthers,
                            bool includeNodes, bool useFilter, EvPntr& srcCursor, EvPntr& srcHead,
                            EvPntr& srcTail, EvPntr& destCurrent, EvPntr& destFirst, EvPntr& destLast);
// Unlinks the matching events of a slot between two ticks and appends the same
// nodes to a chain. The slot's count goes down; kind 1 makes times relative to
// ClipboardFrom and counts into ClipboardEventCount, kind 2 into
// MovedEventCount. The song end is the caller's.
void MoveTrackEventsToChain(uint8_t kind, int32_t fromTick, int32_t thruTick, bool includeOthers,
                            bool includeNodes, bool useFilter, EvPntr& destLast, EvPntr& destFirst,
                            EvPntr& destCurrent, int slot);
// Deletes a slot's events between two ticks (only the data filter's matches
// when useFilter), then updates the song end and the MIDI track counts.
void DeleteTrackEventsInRange(int32_t fromTick, int32_t thruTick, int slot, bool useFilter);
// Deletes the inferred bar clicks (note-ons of pitch class 7) between two
// ticks and returns how many.
int32_t DeleteInferredBarClicks(int32_t fromTick, int32_t thruTick, int slot);
// Moves a slot's events between two ticks by offset ticks (kept within
// 0..16,777,215); moved events go before existing events at equal times.
void SlideTrackEvents(int slot, int32_t offset, int32_t fromTick, bool useFilter, int32_t thruTick);
// Recounts every slot, TotalEventCount and the MIDI slots holding events;
// every non-empty slot's cursor is left on its last event.
void RecountAllTrackEvents();
// Nodes from first through last (0 when first is nil).
int32_t CountChainEvents(int32_t ignored, EvPntr first, EvPntr last);

}  // namespace vx
