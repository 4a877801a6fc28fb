#pragma once
// The metronome's settings as its dialog edits them: the beat-pattern
// presets, the permanent copy in MainOptions, and what "Write Metronome
// Track" remembers between uses.
#include <cstdint>

namespace vx {

enum class TMetronomePreset { Regular, Jazz, AllBeatsSame, OneAndThree };

// Writes the preset's beat notes and velocities into MetroRec2.
void ApplyMetronomePreset(TMetronomePreset preset);

// The note-on status with the channel (1..16) in its low nibble; the high
// nibble is kept.
uint8_t MetronomeStatusWithChannel(uint8_t status, int channel);

// Copies MetroRec, the three count-in switches, the count-in length and
// MetroRec2 into MainOptions, so that song files do not override them.
void StoreMetronomePermanent();

// "Write Metronome Track": the track and the bars (without the bar-number
// offset) chosen last.
extern int32_t MetronomeFillTrack;
extern int32_t MetronomeFillFrom;
extern int32_t MetronomeFillThru;

}  // namespace vx
