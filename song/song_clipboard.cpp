/*
 * Holds the copied events per track slot with the range they came from, and rescales both by a
 * factor. Events and range are scaled by separate calls, which need the same factor to stay in
 * step.
 */
#include "song/song_clipboard.h"

#include "song/event_list.h"
#include "song/resolution_change.h"
#include "core/note_off_queue.h"
#include "core/song_texts.h"

namespace vx {

TSongClipboard SongClipboard;
int32_t ClipboardFrom = 0;
int32_t ClipboardThru = 0;
int32_t ClipboardLastTrack = 0;
int32_t ClipboardEventCount = 0;

void ScaleSongClipboardEvents(double factor) {
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (SongClipboard.First[s]) RescaleEventChain(SongClipboard.First[s], SongClipboard.Last[s], factor);
}

void ScaleSongClipboardRange(double factor) {
  ScaleTick(ClipboardFrom, factor);
  ScaleTick(ClipboardThru, factor);
}

void InstallSongClipboardHooks() {
  ClipboardSlotUsed = [](int slot) {
    // A named track counts as used even when its event list is empty.
    return slot >= 1 && slot <= kTrackSlotCount && (SongClipboard.First[slot] != nullptr || !TrackNames[slot].empty());
  };
}

}  // namespace vx
