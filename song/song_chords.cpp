/*
 * Holds the chord and part-marker arrays and finds the highest used index of each by scanning
 * downward. Writing to an array does not move its "last" value, so the matching update has to run
 * after an edit.
 */
#include "song/song_chords.h"

#include <algorithm>
#include <cstring>

namespace vx {

uint16_t SongChords[kChordSlotCount] = {};
uint8_t ChordMarks[kChordSlotCount][kChordMarkBytes] = {};
uint8_t ChordExceptions[kChordSlotCount][kChordExceptionBytes] = {};
uint8_t PartMarkers[kPartMarkerCount] = {};

int32_t LastChordSlot = -1;
int32_t LastPartMarkerBar = -1;

void ClearSongChordArrays() {
  std::memset(SongChords, 0, sizeof SongChords);
  std::memset(ChordMarks, 0, sizeof ChordMarks);
  std::memset(ChordExceptions, 0, sizeof ChordExceptions);
  std::memset(PartMarkers, 0, sizeof PartMarkers);
  LastChordSlot = -1;
  LastPartMarkerBar = -1;
  LastKeySigChangeBar = -1;
}

void UpdateLastChordSlot() {
  LastChordSlot = -1;
  for (int32_t i = kLastChordSlotIndex; i >= 0; --i)
    if (SongChords[i] != 0) {
      LastChordSlot = i;
      return;
    }
}

void UpdateLastPartMarkerBar(int32_t fromIndex) {
  LastPartMarkerBar = -1;
  // A start past the array is cut to 10,000, and a negative one skips the loop and leaves -1.
  for (int32_t i = std::min(fromIndex, kPartMarkerCount - 1); i >= 0; --i)
    if (PartMarkers[i] != 0) {
      LastPartMarkerBar = i;
      return;
    }
}

}  // namespace vx
