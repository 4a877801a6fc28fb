/*
 * Start values of the song's audio format: 44,100 samples x 2 bytes = 88,200 bytes per second.
 */
#include "song/song_audio_format.h"

namespace vx {

int32_t SongSampleRate = 44100;
uint8_t SongFileBits = 16;
int32_t MonoFileBytesPerSecond = 88200;
uint16_t SampleAlignBytes = 2;

}  // namespace vx
