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

struct TMetronomeSettingsVars {
  // "Write Metronome Track": the track and the bars (without the bar-number
  // offset) chosen last.
  int32_t MetronomeFillTrack = 1;
  int32_t MetronomeFillFrom = 1;
  int32_t MetronomeFillThru = 1;
};
extern TMetronomeSettingsVars MetronomeSettingsVars;

}  // namespace vx
