/*
 * Moves MIDI events between the track slots and the song clipboard, and slides them in time. Copy
 * and cut empty the clipboard, note each slot's kind in row 0 of the undo track kinds, and fill
 * the chains with times relative to ClipboardFrom. Paste reads those kinds back, builds repeated
 * copies in the scratch list and merges them into the destination slot. Changes to the track lists
 * run with the engine off them, and the song end is updated once after all slots.
 */
#include "editing/song_range_edits.h"

#include <algorithm>
#include <cstring>

#include "song/tempo_map.h"
#include "core/error_box_hook.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "song/text_pool.h"
#include "editing/clipboard_options.h"
#include "editing/data_filter.h"
#include "editing/engine_suspension.h"
#include "editing/range_helpers.h"
#include "editing/song_clipboard_release.h"
#include "editing/tempo_clipboard.h"
#include "editing/undo_history.h"
#include "settings/track_services.h"
#include "transport/recorded_takes.h"
#include "song/song_clipboard.h"

namespace vx {

TSongClipboardHooks SongClipboardHooks;
bool ClipboardFromOutside = false;

namespace {

constexpr int32_t kIncompleteFlashMs = 7000;

bool IsMidiSlot(int s) { return Song.TrackVars->TrackType[s] == 1; }
bool SlotHasEvents(int s) { return Song.TrackEventHeads[s] && Song.TrackVars->EventCount[s] > 0; }

// An empty slot that receives MIDI becomes a MIDI track with the settings
// one has (an audio track's expression is off, a MIDI track's full).
void BecomeMidiTrack(int s) {
  const uint8_t old = Song.TrackVars->TrackType[s];
  Song.TrackVars->TrackType[s] = 1;
  if (old != 1) AdjustTrackForTypeChange(s, old, 1);
}

// Both ends belong to the range: 0 to 1919 is 1920 ticks long. The 64-bit result lets callers
// multiply it by a repetition count without overflow.
int64_t ClipboardLength() { return static_cast<int64_t>(ClipboardThru) - ClipboardFrom + 1; }

// Builds count copies of a clipboard slot in the scratch list and merges them
// into dest; false when something was left out.
bool PasteSlotCopies(int slot, int dest, int64_t at, int32_t count, int32_t limit) {
  EvPntr first = nullptr, last = nullptr;
  // Cleared for each slot, so the result speaks for this slot alone.
  RangeHelpersVars.ChainCopyIncomplete = false;
  RepeatCopyChain(at, count, ClipboardLength(), PasteNodes, limit, SongClipboard.First[slot],
                  SongClipboard.Last[slot], first, last);
  const bool complete = !RangeHelpersVars.ChainCopyIncomplete;
  // Copies made before the limit or a failed allocation are still merged below; only an empty
  // chain ends here.
  if (!first) return complete;
  ScratchHead = first;
  ScratchTail = last;
  ScratchCursor = first;
  const int32_t moved = RangeHelpersVars.MovedEventCount;
  MergeScratchIntoTrack(dest, false);
  // The slot's count is raised here, while RepeatCopyChain has already added each copy to
  // TotalEventCount.
  Song.TrackVars->EventCount[dest] += moved;
  Song.TrackVars->PlayState[dest] = 2;
  return complete;
}

}  // namespace

void EmptyWholeSongClipboard() {
  ClearSongClipboard();
  FreeTempoUndoCopy();
  if (SongClipboardHooks.ClearMarkers) SongClipboardHooks.ClearMarkers();
  if (SongClipboardHooks.ClearChords) SongClipboardHooks.ClearChords();
}

bool SongClipboardIsEmpty() {
  // A hook that is not installed counts as holding nothing.
  const int32_t markers = SongClipboardHooks.ClipboardMarkerCount ? SongClipboardHooks.ClipboardMarkerCount() : 0;
  const int32_t chords = SongClipboardHooks.ClipboardChordCount ? SongClipboardHooks.ClipboardChordCount() : 0;
  return ClipboardEventCount <= 0 && TempoClip.TempoClipboardCount <= 0 && markers <= 0 && chords <= 0;
}

bool ClipboardHoldsMidiEvents() {
  for (int s = 1; s <= kSongTrackCount; ++s)
    if (SongClipboard.First[s] && UndoVars.UndoLevelTrackKinds[0][s] == 1) return true;
  return false;
}

bool ClipboardHoldsAudioEvents() {
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (SongClipboard.First[s] && (UndoVars.UndoLevelTrackKinds[0][s] == 2 || UndoVars.UndoLevelTrackKinds[0][s] == 3)) return true;
  return false;
}

int32_t CountClipboardSlotsWithEvents() {
  int32_t n = 0;
  for (int s = 1; s <= kSongTrackCount; ++s)
    if (SongClipboard.First[s]) ++n;
  return n;
}

bool RepeatCopyChain(int64_t startTick, int32_t count, int64_t length, bool includeNodes, int32_t limit,
                     EvPntr srcFirst, EvPntr srcLast, EvPntr& destFirst, EvPntr& destLast) {
  RangeHelpersVars.MovedEventCount = 0;
  bool any = false;
  // Each repetition starts one length later. With startTick 1920 and length 1920, a source event
  // at 480 is copied to 2400, then 4320.
  for (int32_t r = 0; r < count && srcFirst; ++r, startTick += length) {
    for (EvPntr e = srcFirst;; e = e->next) {
      const int64_t t = startTick + e->TimeStamp;
      // Stopping altogether is right only because the source chain is in time order. With a limit
      // of 4000, the copy at 2400 above is kept and the one at 4320 ends the work and sets the
      // incomplete flag.
      if (limit > 0 && t > limit) {
        // The rest of this copy and every later one would land past the limit.
        RangeHelpersVars.ChainCopyIncomplete = true;
        return any;
      }
      if (includeNodes || !IsNodeController(e)) {
        EvPntr c = CopyEvent(e);
        if (!c) {
          RangeHelpersVars.ChainCopyIncomplete = true;
          return any;
        }
        c->TimeStamp = static_cast<int32_t>(std::clamp<int64_t>(t, 0, kMaxSongTick));
        // Copies are appended, so a caller passing a chain that has already been started must pass
        // its true last node in destLast.
        if (!destFirst)
          destFirst = c;
        else
          destLast->next = c;
        destLast = c;
        ++RangeHelpersVars.MovedEventCount;
        ++TotalEventCount;
        any = true;
      }
      // Tested after the copy, so srcLast itself is included.
      if (e == srcLast || !e->next) break;
    }
  }
  return any;
}

bool RepeatCopyChainNoNodes(int64_t startTick, EvPntr srcFirst, EvPntr srcLast, EvPntr& destFirst,
                            EvPntr& destLast) {
  // Node controllers are included and no limit applies; a time beyond kMaxSongTick is clamped to
  // it instead of being left out.
  RepeatCopyChain(startTick, 1, 0, true, 0, srcFirst, srcLast, destFirst, destLast);
  return true;
}

void CopyMidiRangeToClipboard(int32_t from, int32_t thru, bool useFilter, bool includeEvents, bool includeNodes) {
  // The copy below starts at each slot's cursor, so the cursors must stand at from before it runs.
  ChaseAllTracks(from);
  ClipboardFrom = from;
  ClipboardThru = thru;
  EmptyWholeSongClipboard();
  RangeHelpersVars.ChainCopyIncomplete = false;
  for (int s = 1; s <= kSongTrackCount; ++s) {
    if (!IsTrackSelected(s) || !SlotHasEvents(s) || !IsMidiSlot(s)) continue;
    // Set after the clipboard was emptied, since emptying resets the kinds. Paste accepts only
    // slots of kind 1.
    UndoVars.UndoLevelTrackKinds[0][s] = 1;
    if (CopyTrackEventsToChain(kCopyToClipboard, from, thru, includeEvents, includeNodes, useFilter,
                               Song.TrackEventCursors[s], Song.TrackEventHeads[s], Song.TrackEventTails[s], SongClipboard.Cursor[s],
                               SongClipboard.First[s], SongClipboard.Last[s]))
      ClipboardLastTrack = s;
  }
  Song.SongModified = true;
  if (RangeHelpersVars.ChainCopyIncomplete) ShowFlashMessage(kIncompleteFlashMs, PS(345));
}

void CutMidiRangeToClipboard(int32_t from, int32_t thru, bool closeGap, bool includeEvents, bool includeNodes,
                             bool useFilter) {
  TEngineOffLists engineOff;
  // Set before any event moves, because the moved times are made relative to ClipboardFrom.
  ClipboardFrom = from;
  ClipboardThru = thru;
  EmptyWholeSongClipboard();
  for (int s = 1; s <= kSongTrackCount; ++s) {
    if (!IsTrackSelected(s) || !SlotHasEvents(s) || !IsMidiSlot(s)) continue;
    UndoVars.UndoLevelTrackKinds[0][s] = 1;
    MoveTrackEventsToChain(kCopyToClipboard, from, thru, includeEvents, includeNodes, useFilter,
                           SongClipboard.Last[s], SongClipboard.First[s], SongClipboard.Cursor[s], s);
    if (SongClipboard.First[s]) ClipboardLastTrack = s;
    // The offset is minus the range's length: cutting 1920 to 3839 gives -1920, so an event at
    // 3840 lands on 1920. The slide ignores the data filter, so all later events move even after a
    // filtered cut.
    if (closeGap && SlotHasEvents(s))
      SlideTrackEvents(s, from - thru - 1, thru + 1, false, kMaxSongTick);
  }
  UpdateSongEnd();
  RecountMidiTracks();
  Song.SongModified = true;
}

// Two repetitions of a 1920-tick clipboard at tick 0 end at 3839. The sum stays 64-bit, so a
// caller can compare a result beyond the song's range.
int64_t PasteEndTick(int32_t atTick, int32_t repetitions) {
  return static_cast<int64_t>(atTick) + static_cast<int64_t>(repetitions) * ClipboardLength() - 1;
}

// Modes 2 and 3 first push events from atTick onwards later by the pasted length, 2 on the
// selected MIDI tracks and 3 on every MIDI track with events; other modes merge into what is
// there. With oneTrack, every MIDI clipboard slot goes to the current track.
bool PasteMidiClipboard(int32_t atTick, int32_t repetitions, bool oneTrack, int32_t limit, uint8_t mode) {
  TEngineOffLists engineOff;
  const int current = Song.TrackVars->CurrentTrack;
  if (oneTrack) {
    if (CountSelectedMidiTracks() != 1) {
      ShowErrorBox(PS(343), PS(28));
      return false;
    }
    if (current < 1 || current > kSongTrackCount) return false;
    if (!IsMidiSlot(current)) {
      // A slot of another type is converted only when it is empty and the clipboard holds no
      // audio.
      if (SlotHasEvents(current) || ClipboardHoldsAudioEvents()) return false;
      BecomeMidiTrack(current);
    }
  }
  const int64_t covered = static_cast<int64_t>(repetitions) * ClipboardLength();
  if (mode == 2 || mode == 3) {
    // Limited before the cast, as many repetitions can exceed 32 bits.
    const int32_t gap = static_cast<int32_t>(std::min<int64_t>(covered, kMaxSongTick));
    // Room is made before pasting; afterwards the slide would carry the pasted events along too.
    for (int s = 1; s <= kSongTrackCount; ++s)
      if (SlotHasEvents(s) && IsMidiSlot(s) && (mode == 3 || IsTrackSelected(s)))
        SlideTrackEvents(s, gap, atTick, false, kMaxSongTick);
  }
  // Empty destinations turn into MIDI tracks first, because the paste loop skips every slot that
  // is not one.
  if (!oneTrack)
    for (int s = 1; s <= kSongTrackCount; ++s)
      if (SongClipboard.First[s] && UndoVars.UndoLevelTrackKinds[0][s] == 1 && !SlotHasEvents(s)) BecomeMidiTrack(s);
  bool complete = true;
  for (int s = 1; s <= kSongTrackCount; ++s) {
    if (!SongClipboard.First[s] || UndoVars.UndoLevelTrackKinds[0][s] != 1) continue;
    const int dest = oneTrack ? current : s;
    if (!IsMidiSlot(dest)) continue;
    // An incomplete slot does not stop the others; the user gets one message after the loop.
    if (!PasteSlotCopies(s, dest, atTick, repetitions, limit)) complete = false;
  }
  if (!complete) ShowFlashMessage(kIncompleteFlashMs, PS(344));
  UpdateSongEnd();
  RecountMidiTracks();
  Song.SongModified = true;
  return true;
}

int32_t SlideOffsetTicks(int32_t amount, uint8_t units) {
  if (units == 0 || amount == 0) return amount;
  const int32_t now = Song.TimeVars->CurrentTick.load();
  const double nowMs = MsAtTick(now);
  // Milliseconds are measured forward from the current tick for both signs, so the tempo ahead
  // decides. At a steady 120 quarter notes a minute, -500 gives minus one quarter note in ticks.
  const int32_t ahead = TickAtMs(nowMs + std::abs(amount)) - TickAtMs(nowMs);
  return amount < 0 ? -ahead : ahead;
}

void SlideSelectedTracks(int32_t offset, int32_t from, int32_t thru, bool useFilter) {
  TEngineOffLists engineOff;
  for (int s = 1; s <= kSongTrackCount; ++s)
    if (IsTrackSelected(s) && SlotHasEvents(s) && IsMidiSlot(s)) SlideTrackEvents(s, offset, from, useFilter, thru);
  // Events stay in their own slots, so the song end is refreshed but the MIDI tracks are not
  // recounted.
  UpdateSongEnd();
  Song.SongModified = true;
}

}  // namespace vx
