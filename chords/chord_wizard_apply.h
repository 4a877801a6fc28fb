#pragma once
// Taking an interpretation's chord words into the song: the whole array, or
// only the slots of the selected bars, and never past the bars the
// interpreter read whole (the rest of the song keeps its chords).
#include <cstdint>

#include "chords/interpreter/chord_interpreter.h"

namespace vx {

// Copies result.Chords into SongChords over slots [from, thru) (whole song:
// 0 .. 10,000), cut at result.ValidWords; then UpdateLastChordSlot. False
// (nothing changed) when the result holds no chords.
bool ApplyInterpretedChords(const TInterpretResult& result, bool wholeSong, int32_t fromSlot, int32_t thruSlot);

}  // namespace vx
