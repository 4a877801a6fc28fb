#pragma once
// One-shot choices of the record menus for the next take (StartRecording
// reads and clears them): with RecordModeOverride set, OverrideRecordMode 1
// records audio and MIDI whatever the record track is, 0 audio only onto an
// audio record track (else the options decide); RecordClickTrackMode makes
// the take the song's click track, with the metronome off.
#include <cstdint>

namespace vx {

struct TRecordModesVars {
  bool RecordModeOverride = false;
  uint8_t OverrideRecordMode = 0;
  bool RecordClickTrackMode = false;
};
extern TRecordModesVars RecordModesVars;

// The take's record mode, set as a take starts: true records audio with the
// MIDI whatever the record track is, and the Tracks window then shows both
// the recorded notes and the input level live.
extern bool TakeRecordsAudioAndMidi;

}  // namespace vx
