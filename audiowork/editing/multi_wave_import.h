#pragma once
// Splitting a multichannel WAV file into one mono audio track per channel of
// the song: each channel is written to a mono WAV of its own in the audio
// temp folder (streamed in 256-frame chunks through buffers sized by the
// channel count), which then becomes the track's region. A failed import
// erases only the files it made and leaves the song's tracks alone.
#include <cstdint>
#include <string>

namespace vx {

constexpr int kMaxMultiWavePlayChannels = 8;

struct TMultiWaveFormat {
  int32_t Channels = 0;
  int32_t SampleRate = 0;
  int32_t Bits = 0;
  int64_t DataOffset = 0;
  int64_t DataBytes = 0;
};
// The file's format (PCM or the extensible format's PCM); false when it is
// not a readable PCM WAV.
bool ReadMultiWaveFormat(const std::string& fileName, TMultiWaveFormat& format);
// Rates and depths the import takes.
bool MultiWaveImportable(const TMultiWaveFormat& format);

// Tracks 1..N get the channels, named "<file name> (n)", mono audio, playing,
// pan 64 and volume 100; the song takes the file's rate and depth. False
// (after its message) when refused or failed.
bool ImportMultiWaveFile(const std::string& fileName);

}  // namespace vx
