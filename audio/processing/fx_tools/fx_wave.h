#pragma once
// Plain PCM wave files for the effect tool: the RIFF found at a byte offset
// in its file, 16-, 24- or 32-bit integer samples read into doubles
// (-1..1) and written back in the same format.
#include <cstdint>
#include <string>
#include <vector>

namespace vx::fx {

struct TPcm {
  int32_t Channels = 1;
  int32_t SampleRate = 44100;
  int32_t Bits = 16;
  std::vector<double> Samples;  // interleaved
  int64_t Frames() const { return Channels > 0 ? int64_t(Samples.size()) / Channels : 0; }
};

// Reads frames first..last (inclusive; last 0 or beyond the data: to its
// end) of the wave whose RIFF starts at fileOffset. False with error set
// when the file is not a PCM wave it can read.
bool ReadPcmWave(const std::string& path, int64_t fileOffset, int64_t first, int64_t last, TPcm& pcm,
                 std::string& error);
// Writes a whole new wave file (replaced only when written whole).
bool WritePcmWave(const std::string& path, const TPcm& pcm, std::string& error);

}  // namespace vx::fx
