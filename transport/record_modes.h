#pragma once
// One-shot choices of the record menus for the next take (StartRecording
// reads and clears them): with RecordModeOverride set, OverrideRecordMode 1
// records audio and MIDI whatever the record track is, 0 audio only onto an
// audio record track (else the options decide); RecordClickTrackMode makes
// the take the song's click track, with the metronome off.
#include <cstdint>

namespace vx {

extern bool RecordModeOverride;
extern uint8_t OverrideRecordMode;
extern bool RecordClickTrackMode;

}  // namespace vx
