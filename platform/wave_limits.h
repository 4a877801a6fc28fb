#pragma once
// What the header of a WAV file can describe. Its format chunk keeps the
// channel count and the block (channels x bytes per sample) in 16 bits and
// the sample rate and the byte rate (rate x block) in 32; the RIFF and data
// sizes are 32 bits. A reader refuses a header outside these before any
// arithmetic on its fields, and a writer refuses a format or size it could
// not put into its header, so no product of them can overflow.
#include <cstdint>
#include <string>

namespace vx {

// Bytes of one sample of `bits` (rounded up to whole bytes).
constexpr uint64_t WaveBytesPerSample(uint64_t bits) { return (bits + 7) / 8; }

// Empty when a WAV can hold a stream of this rate, channel count and sample
// width; else what is wrong, as a phrase to follow a file's name ("its header
// gives ..."). Bits 0 stands for a compressed format whose samples have no
// fixed width: then only the rate and the channels are looked at.
std::string WaveFormatProblem(uint64_t sampleRate, uint64_t channels, uint64_t bitsPerSample);
inline bool WaveFormatFits(uint64_t sampleRate, uint64_t channels, uint64_t bitsPerSample) {
  return WaveFormatProblem(sampleRate, channels, bitsPerSample).empty();
}

// The largest data chunk a WAV of a 44-byte header can hold (the RIFF size,
// 36 bytes more, must fit 32 bits, and the chunk is padded to an even size).
constexpr uint64_t kMaxWaveDataBytes = 0xFFFFFFFFull - 36 - 1;
// Empty when a data chunk of that many bytes fits the header; else a phrase.
std::string WaveDataSizeProblem(uint64_t dataBytes);

// "<file>: <problem>." for a header or stream refused.
std::string WaveHeaderRefusedText(const std::string& fileName, const std::string& problem);

}  // namespace vx
