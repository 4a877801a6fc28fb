#pragma once
// The chord clipboard: the chord codes, marks and instrument flags of a range
// of beat slots, and, apart from them, the part markers of a range of bars.
// Copy, Cut and Paste of the song call these when their chord and part-marker
// options are on; the chord sheet uses them for repeats and bar drags.
#include <cstdint>

namespace vx {

struct TChordClipboard {
  // Equal after every complete copy or cut: one entry per slot, at most 10,000.
  uint16_t* ChordClipboardChords = nullptr;
  int32_t ChordClipboardCount = 0;
  uint8_t* ChordClipboardMarks = nullptr;  // pairs, as ChordMarks
  int32_t ChordClipboardMarkCount = 0;
  uint8_t* ChordClipboardFlags = nullptr;  // groups of 5, as ChordExceptions
  int32_t ChordClipboardFlagCount = 0;

  // One byte per bar, as PartMarkers; replaced by every copy or cut of markers.
  uint8_t* PartMarkerClipboard = nullptr;
  int32_t PartMarkerClipboardSize = 0;
};
extern TChordClipboard ChordClip;

constexpr int32_t kMaxClipboardChordSlots = 10000;
// Paste mode that inserts: later chords move on instead of being overwritten.
constexpr int32_t kPasteInsert = 3;

// First and last slot of a tick range (Thru inclusive); last < first when the
// range holds no whole slot start.
void ChordSlotRange(int32_t fromTick, int32_t thruTick, int32_t& first, int32_t& last);

void CopyChordsToClipboard(int32_t fromTick, int32_t thruTick);
// As the copy, then clears the range; with deleteTime later slots move back over it.
void CutChordsToClipboard(int32_t fromTick, int32_t thruTick, bool deleteTime);
// Writes the clipboard count times from the slot of atTick. An insert that
// would push chords past slot 10,000 is refused with an error box.
void PasteChordsFromClipboard(int32_t atTick, int32_t count, int32_t mode);
void FreeChordClipboard();

void CopyPartMarkersToClipboard(int32_t fromTick, int32_t thruTick);
void CutPartMarkersToClipboard(int32_t fromTick, int32_t thruTick, bool deleteTime);
// Overwrites the markers count times from the bar of atTick, each repetition
// one song-clipboard range (ClipboardFrom..ClipboardThru) later.
void PastePartMarkersFromClipboard(int32_t atTick, int32_t count);
void FreePartMarkerClipboard();

}  // namespace vx
