#pragma once
// Length (stretch or compress the range from From by a percentage), Fill (a
// ramp of controller, pitch-bend or channel-aftertouch events) and Eliminate
// Note Overlap, with the legato variant the melody export uses.
#include <cstdint>
#include <string>

namespace vx {

// Start times and durations of the selected MIDI tracks scaled from From by
// percentage / 100 (a percentage that is not positive does nothing). Times
// stay within 0..16,777,215 and durations within 65,535.
void ChangeLengths(int32_t fromTick, int32_t thruTick, bool startTimes, bool durations, bool useFilter,
                   double percentage);

// The ramp's plan: how many events, their time and value steps.
struct TFillPlan {
  int32_t Count = 0;
  double TimeStep = 1;
  double ValueStep = 0;
};
TFillPlan PlanFill(int32_t fromTick, int32_t thruTick, int32_t startValue, int32_t endValue);
// Writes the ramp into every selected track (MIDI tracks; any track for
// controllers). Values of pitch bend are 0..16,383. False (message 6, nothing
// written) when the events would not fit in memory.
bool FillControllers(int32_t fromTick, int32_t thruTick, uint8_t controller, int32_t startValue,
                     int32_t endValue, uint8_t status, uint8_t channel);

struct TOverlapResult {
  int32_t Fixed = 0;
  int32_t Removed = 0;
};
// Shortens each note that runs into a later matching note so that it ends
// ticks before it; with removeDuplicates deletes matching notes at the same
// start. With showResult the counts are flashed.
TOverlapResult EliminateNoteOverlap(bool sameNote, bool sameChannel, int32_t fromTick, int32_t thruTick,
                                    bool useFilter, uint8_t ticks, bool removeDuplicates, bool showResult);
// Lengthens each note up to the next matching note less than maxGap after its
// end; with alignChordNotes notes of a chord first start together.
TOverlapResult MakeNotesLegato(bool sameNote, bool sameChannel, int32_t fromTick, int32_t thruTick,
                               bool useFilter, int32_t maxGap, bool removeDuplicates, bool showResult,
                               bool alignChordNotes);

// A spin edit's text: three decimals when there is a fraction, none when
// whole, at most 10 characters.
std::string FormatSpinNumber(double value);

}  // namespace vx
