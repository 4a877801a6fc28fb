/*
 * Holds the song's chord, mark, exception and part marker tables as globals. The two Last values
 * are cached indexes: a direct write to a table leaves them stale until the matching update
 * function rescans it.
 */
#include "chords/song_chords.h"

#include <cstring>

namespace vx {

uint16_t SongChords[kChordSlotCount];
int32_t LastChordSlot = -1;
uint8_t ChordMarks[kChordSlotCount * kChordMarkBytes];
uint8_t ChordExceptions[kChordSlotCount * kChordExceptionBytes];
uint8_t PartMarkers[kPartMarkerCount];
int32_t LastPartMarkerBar = -1;

void ClearSongChords() {
  std::memset(SongChords, 0, sizeof SongChords);
  std::memset(ChordMarks, 0, sizeof ChordMarks);
  std::memset(ChordExceptions, 0, sizeof ChordExceptions);
  LastChordSlot = -1;
  ClearPartMarkers();
}

void ClearPartMarkers() {
  std::memset(PartMarkers, 0, sizeof PartMarkers);
  LastPartMarkerBar = -1;
}

void UpdateLastChordSlot() {
  LastChordSlot = -1;
  // Scanning from the top makes the first hit the highest used slot; an empty table leaves -1.
  for (int i = kChordSlotCount - 1; i >= 0; --i)
    if (SongChords[i] != 0) {
      LastChordSlot = i;
      break;
    }
}

void UpdateLastPartMarkerBar() {
  LastPartMarkerBar = -1;
  for (int i = kPartMarkerCount - 1; i >= 0; --i)
    if (PartMarkers[i] != 0) {
      LastPartMarkerBar = i;
      break;
    }
}

}  // namespace vx
