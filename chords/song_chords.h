#pragma once
// The song's chord symbols per beat slot, the push/rest marks and the
// per-instrument exceptions of each slot, and the part marker of each bar.
#include <cstdint>

namespace vx {

constexpr int kChordSlotCount = 10001;  // beat slots 0..10,000
constexpr int kPartMarkerCount = 10001; // bars 1..10,001 (index 0 = bar 1)
constexpr int kChordMarkBytes = 2;       // push count, rest/shot/hold
constexpr int kChordExceptionBytes = 5;  // instrument flags

// Chord code per beat slot (type x 256 + root + 18 x bass), 0 = none.
extern uint16_t SongChords[kChordSlotCount];
extern int32_t LastChordSlot;  // highest used slot, -1 none
extern uint8_t ChordMarks[kChordSlotCount * kChordMarkBytes];
extern uint8_t ChordExceptions[kChordSlotCount * kChordExceptionBytes];
// 0 none, 1 first part, 2 second part; index 0 is bar 1.
extern uint8_t PartMarkers[kPartMarkerCount];
extern int32_t LastPartMarkerBar;  // highest marked index, -1 none

// Empties every chord slot, mark, exception and part marker.
void ClearSongChords();
void ClearPartMarkers();
// Recomputes LastChordSlot and LastPartMarkerBar from the arrays.
void UpdateLastChordSlot();
void UpdateLastPartMarkerBar();

}  // namespace vx
