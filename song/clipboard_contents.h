#pragma once
// What travels with the song clipboard's event lists when a file is loaded
// into it: the kind of each slot's track, the number of tracks, the chord
// codes and the audio format of its regions (the event count is ClipboardEventCount).
#include <cstdint>
#include <vector>

#include "core/shared_records.h"
#include "song/song_clipboard.h"

namespace vx {

struct TClipboardContents {
  uint8_t TrackKind[kTrackSlotCount + 1] = {};
  int32_t TrackCount = 0;
  std::vector<uint16_t> Chords;
  int32_t SampleRate = 0;
  uint8_t FileBits = 0;
};
extern TClipboardContents ClipboardContents;

}  // namespace vx
