/*
 * Keeps the song clipboard's range and per-slot event chains, empties them, and rescales both when
 * the song's resolution changes. The resolution code reaches the two scaling functions only
 * through the hooks installed here, so installation has to come before the first resolution
 * change.
 */
#include "editing/song_clipboard.h"

#include "core/event_list.h"
#include "core/resolution_change.h"
#include "editing/range_helpers.h"
#include "editing/undo_history.h"
#include "core/note_off_queue.h"

namespace vx {

TSongClipboard SongClipboard;
int32_t ClipboardFrom = 0;
int32_t ClipboardThru = 0;
int32_t ClipboardLastTrack = 0;

void ClearSongClipboard() {
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    // Row 0 of the undo levels' track kinds belongs to the clipboard. The kind decides whether
    // audio is freed too, so it is read before being reset.
    const uint8_t kind = UndoLevelTrackKinds[0][s];
    if (SongClipboard.First[s])
      FreeEventRange(SongClipboard.Cursor[s], SongClipboard.First[s], SongClipboard.Last[s], kind == 2 || kind == 3);
    SongClipboard.First[s] = SongClipboard.Last[s] = SongClipboard.Cursor[s] = nullptr;
    UndoLevelTrackKinds[0][s] = 0;
  }
  ClipboardEventCount = 0;
  ClipboardLastTrack = 0;
}

void ScaleSongClipboardEvents(double factor) {
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (SongClipboard.First[s]) RescaleEventChain(SongClipboard.First[s], SongClipboard.Last[s], factor);
}

void ScaleSongClipboardRange(double factor) {
  ScaleTick(ClipboardFrom, factor);
  ScaleTick(ClipboardThru, factor);
}

void InstallSongClipboardHooks() {
  ResolutionHooks.ScaleClipboardEvents = ScaleSongClipboardEvents;
  ResolutionHooks.ScaleClipboardRange = ScaleSongClipboardRange;
  // The range test comes first, so a slot outside the array answers false without being read.
  ClipboardSlotUsed = [](int slot) { return slot >= 1 && slot <= kTrackSlotCount && SongClipboard.First[slot] != nullptr; };
}

}  // namespace vx
