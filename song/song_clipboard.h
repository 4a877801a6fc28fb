#pragma once
// The song clipboard: per track slot 1..96 an event list (cursor, first and
// last event) of the copied or cut range, and the range it was taken from.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

struct TSongClipboard {
  EvPntr Cursor[kTrackSlotCount + 1] = {};
  EvPntr First[kTrackSlotCount + 1] = {};
  EvPntr Last[kTrackSlotCount + 1] = {};
};

extern TSongClipboard SongClipboard;
extern int32_t ClipboardFrom;
extern int32_t ClipboardThru;
// The highest slot that received events.
extern int32_t ClipboardLastTrack;
// Events held by the song clipboard.
extern int32_t ClipboardEventCount;

// Rescales the events of every slot whose clipboard list is not empty.
void ScaleSongClipboardEvents(double factor);
// ScaleTick of ClipboardFrom and ClipboardThru.
void ScaleSongClipboardRange(double factor);
// Tells the lower layers which clipboard slots hold events.
void InstallSongClipboardHooks();

}  // namespace vx
