#pragma once
// The song's chord arrays, one entry per beat slot 0..10000 (slot n is the
// chord that starts on beat n of the song, beat 0 being the first beat of bar
// 1), the part markers per bar, and the "last used" bookkeeping. The arrays
// live for the whole run; a new song clears them.
#include <cstdint>

namespace vx {

constexpr int32_t kChordSlotCount = 10001;
constexpr int32_t kLastChordSlotIndex = kChordSlotCount - 1;  // 10,000
constexpr int32_t kPartMarkerCount = 10001;
constexpr int kChordMarkBytes = 2;
constexpr int kChordExceptionBytes = 5;

// Byte 0 of a mark: pushes (0, 1 "^", 2 "^^"); byte 1: 0 none, 1 rest ".",
// 2 shot "..", 3 hold "...".
enum : uint8_t { cmPush = 0, cmRest = 1 };
// Instrument letters of the exception flags, in byte order.
constexpr char kChordExceptionLetters[kChordExceptionBytes + 1] = "bdpgs";

// Chord codes per slot; 0 = no chord change on that beat.
extern uint16_t SongChords[kChordSlotCount];
extern uint8_t ChordMarks[kChordSlotCount][kChordMarkBytes];
extern uint8_t ChordExceptions[kChordSlotCount][kChordExceptionBytes];
// Index = bar number - 1: 0 no marker, 1 first part, 2 second part.
extern uint8_t PartMarkers[kPartMarkerCount];

// Highest slot with a chord, highest marked bar index, highest bar index with
// a key-signature change; -1 when none.
extern int32_t LastChordSlot;
extern int32_t LastPartMarkerBar;
extern int32_t LastKeySigChangeBar;  // defined with the bar changes (song/bar_changes.h)

// A new song: every array zero, the three "last" values -1.
void ClearSongChordArrays();

void UpdateLastChordSlot();
// Scans the markers from fromIndex down to 0.
void UpdateLastPartMarkerBar(int32_t fromIndex);

}  // namespace vx
