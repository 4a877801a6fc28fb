#pragma once
// Small tools over the audio in a range: whether tracks hold MIDI, how many
// bytes the audio between the song's From and Thru would take when copied
// (sizes for the disk checks), and the erase of a range from one track with
// regions split at the edges into new files. Main thread only.
#include <cstdint>

namespace vx {

// Some track 1..48 is a MIDI track (type byte 1) holding events.
bool AnyMidiTrackHasData();

// Bytes the audio from FromValue through ThruValue would take in new files,
// with the disk margin (sum / 512 + 1 + 200,000) when above 0.
int64_t AudioBytesInRangeOfSelectedTracks();
int64_t AudioBytesInRangeOfAllTracks();
// The current track and, when it is stereo, its right slot (track + 48).
int64_t AudioBytesInRangeOfCurrentTrack();
int64_t AudioBytesInRangeOfTrack(int32_t track);

// The slot's audio bytes from fromTick through thruTick (no margin).
int64_t MeasureSlotAudio(int32_t slot, int32_t fromTick, int32_t thruTick);

// Removes fromTick..thruTick from an audio track (and its right slot when
// stereo), leaving silence; regions crossing the edges are split. The old
// lists are detached, not freed: the caller has handed them to an undo
// level. False when a copy came out short: the track is then unchanged.
bool EraseAudioRangeFromTrack(int32_t fromTick, int32_t thruTick, int32_t track);

}  // namespace vx
