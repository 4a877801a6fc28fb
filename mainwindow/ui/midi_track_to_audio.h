#pragma once
// Track menu: "Auto Convert Individual MIDI Track to Audio Track" renders a
// MIDI track through the soft synths and places the result as a stereo audio
// track (the source itself, or an empty track the user confirms), as one
// undo level.
#include <cstdint>

namespace vx {

bool AutoConvertMidiTrackToAudioTrack(int32_t source);

}  // namespace vx
