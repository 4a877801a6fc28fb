#pragma once
// Deleting the chord symbols of a range of bars and closing the gap.
#include <cstdint>

namespace vx {

struct TDeleteChordsVars {
  // The range the Delete Chords dialog keeps between uses (internal bar numbers).
  uint16_t DeleteChordsFromBar = 1;
  uint16_t DeleteChordsThruBar = 1;
};
extern TDeleteChordsVars DeleteChordsVars;

constexpr uint8_t kDeleteChordsUndoCommand = 254;

// Clears the chord slots of bars fromBar..thruBar and moves every later slot
// down to the first of them: chords, marks and exceptions move together, the
// part markers stay. Refreshes the chord sheet and the editing windows and
// marks the song modified. False when the range holds no slot.
bool DeleteChordsOfBars(uint16_t fromBar, uint16_t thruBar);

// The undo level of the deletion; false when the history refuses it.
bool OpenDeleteChordsUndoLevel();

}  // namespace vx
