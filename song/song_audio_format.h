#pragma once
// The song's audio format: the sample rate and bit depth of its track files
// and the byte counts that follow from them. The audio set-up sets them
// together (SetSongAudioFormat, audio/base/audio_time.h); the settings file
// and the Preferences' audio page set them as well.
#include <cstdint>

namespace vx {

extern int32_t SongSampleRate;
extern uint8_t SongFileBits;
extern int32_t MonoFileBytesPerSecond;  // Trunc(SongFileBits / 8) x SongSampleRate
extern uint16_t SampleAlignBytes;       // bytes of one mono sample in a track file

}  // namespace vx
