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
// width; else what is wrong, as a phrase ("no channels", "2097163025 samples
// a second in 2 channels of 16 bits, more bytes ..."). Bits 0 stands for a
// compressed format whose samples have no fixed width: then only the rate and
// the channels are looked at.
inline std::string WaveFormatProblem(uint64_t sampleRate, uint64_t channels, uint64_t bitsPerSample);
inline bool WaveFormatFits(uint64_t sampleRate, uint64_t channels, uint64_t bitsPerSample) {
  return WaveFormatProblem(sampleRate, channels, bitsPerSample).empty();
}

// For a format a reader refuses by its own limits: WaveFormatProblem when a
// WAV cannot hold it at all, else the phrase that this program cannot read it.
inline std::string WaveFormatRefusal(uint64_t sampleRate, uint64_t channels, uint64_t bitsPerSample);

// The largest data chunk a WAV of a 44-byte header can hold (the RIFF size,
// 36 bytes more, must fit 32 bits, and the chunk is padded to an even size).
constexpr uint64_t kMaxWaveDataBytes = 0xFFFFFFFFull - 36 - 1;
// Empty when a data chunk of that many bytes fits the header; else a phrase.
inline std::string WaveDataSizeProblem(uint64_t dataBytes);

// "<file>: its header gives <problem>." for a header or stream refused.
inline std::string WaveHeaderRefusedText(const std::string& fileName, const std::string& problem);
// "<file> was not written: <problem>." for a writer.
inline std::string WaveNotWrittenText(const std::string& fileName, const std::string& problem);

// Definitions.

namespace wave_limits_detail {

constexpr uint64_t kMax16 = 0xFFFF;
constexpr uint64_t kMax32 = 0xFFFFFFFF;

inline std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace wave_limits_detail

inline std::string WaveFormatProblem(uint64_t sampleRate, uint64_t channels, uint64_t bitsPerSample) {
  if (sampleRate == 0) return "a sample rate of 0";
  if (sampleRate > wave_limits_detail::kMax32)
    return std::to_string(sampleRate) + " samples a second, more than a WAV file can hold";
  if (channels == 0) return "no channels";
  if (channels > wave_limits_detail::kMax16)
    return wave_limits_detail::Plural(channels, "channel", "channels") + ", more than a WAV file can hold";
  if (bitsPerSample == 0) return std::string();
  // Each factor is below 2^32 here, so the products cannot wrap in 64 bits.
  const uint64_t block = channels * WaveBytesPerSample(bitsPerSample);
  const std::string format =
      wave_limits_detail::Plural(channels, "channel", "channels") + " of " + std::to_string(bitsPerSample) + " bits";
  if (bitsPerSample > 64 || block > wave_limits_detail::kMax16)
    return format + ", more than a WAV file can hold";
  if (sampleRate * block > wave_limits_detail::kMax32)
    return std::to_string(sampleRate) + " samples a second in " + format +
           ", more bytes a second than a WAV file can hold";
  return std::string();
}

inline std::string WaveFormatRefusal(uint64_t sampleRate, uint64_t channels, uint64_t bitsPerSample) {
  std::string problem = WaveFormatProblem(sampleRate, channels, bitsPerSample);
  if (!problem.empty()) return problem;
  return std::to_string(sampleRate) + " samples a second in " +
         wave_limits_detail::Plural(channels, "channel", "channels") + " of " + std::to_string(bitsPerSample) +
         " bits, which this program cannot read";
}

inline std::string WaveDataSizeProblem(uint64_t dataBytes) {
  if (dataBytes <= kMaxWaveDataBytes) return std::string();
  return std::to_string(dataBytes) + " bytes of audio, more than a WAV file can hold (4 GB)";
}

inline std::string WaveHeaderRefusedText(const std::string& fileName, const std::string& problem) {
  return fileName + ": its header gives " + problem + ".";
}

inline std::string WaveNotWrittenText(const std::string& fileName, const std::string& problem) {
  return fileName + " was not written: " + problem + ".";
}

}  // namespace vx
