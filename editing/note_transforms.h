#pragma once
// Pitch and velocity transforms of the notes of the selected tracks between
// From and Thru: Pitch Transpose, Change Velocities (scale or normalize),
// Velocity Dynamics, Randomize; and the drum note and patch remaps of a whole
// track.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

// The note number after a transposition: out-of-range results move by whole
// octaves instead (up as far as 127 allows, down to the lowest octave).
uint8_t TransposedNote(uint8_t note, int32_t value);
// Velocity scaled by percent, rounded (halves to even), at most 127.
uint8_t ScaledVelocity(uint8_t velocity, int32_t percentage);
// Velocity moved towards (or away from) the average; 0 % gives the average.
uint8_t DynamicsVelocity(uint8_t velocity, int32_t percentage, uint8_t average);

void TransposeEvents(int8_t value, int32_t fromTick, int32_t thruTick, bool useFilter);
void ChangeVelocities(uint8_t percentage, int32_t fromTick, int32_t thruTick, bool normalize, bool useFilter);
void ApplyVelocityDynamics(uint8_t percentage, int32_t fromTick, int32_t thruTick, bool useFilter);
// Random offsets of duration, velocity and start time (offsets in ticks at
// 120 per quarter or in milliseconds); a zero offset switches time off.
void RandomizeEvents(int32_t fromTick, int32_t thruTick, int32_t minOffset, int32_t maxOffset,
                     uint8_t velPercentage, uint8_t durPercentage, bool useFilter, bool inTicks);

// From the slot's cursor through thru: the highest note-on velocity (0 when
// none) and the rounded average (100 when none). The cursor does not move.
uint8_t MaxNoteVelocity(int slot, int32_t thruTick, bool useFilter);
uint8_t AverageNoteVelocity(int slot, int32_t thruTick, bool useFilter);

// The seed of Randomize's generator per track: the clock unless a test sets one.
extern uint32_t (*RandomizeSeedSource)();

struct TNoteTransformsVars {
  // The drum-remap command's tables (note and program number maps).
  uint8_t DrumNoteRemap[128] = {};
  uint8_t DrumPatchRemap[128] = {};
};
extern TNoteTransformsVars NoteTransformsVars;

void RemapTrackDrumNotes(int slot);
void RemapTrackPatches(int slot);

}  // namespace vx
