/*
 * Tests a stream's rate, channels and sample width, and its data size, against the widths of the
 * WAV header fields. An empty string means that it fits; otherwise the phrase goes through
 * WaveHeaderRefusedText to become a sentence about the file.
 */
#include "platform/wave_limits.h"

namespace vx {

namespace {

constexpr uint64_t kMax16 = 0xFFFF;
constexpr uint64_t kMax32 = 0xFFFFFFFF;

std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string WaveFormatProblem(uint64_t sampleRate, uint64_t channels, uint64_t bitsPerSample) {
  if (sampleRate == 0) return "its header gives a sample rate of 0";
  if (sampleRate > kMax32)
    return "its header gives " + std::to_string(sampleRate) + " samples a second, more than a WAV file can hold";
  if (channels == 0) return "its header gives no channels";
  if (channels > kMax16)
    return "its header gives " + Plural(channels, "channel", "channels") + ", more than a WAV file can hold";
  if (bitsPerSample == 0) return std::string();
  // Each factor is below 2^32 here, so the products cannot wrap in 64 bits.
  const uint64_t block = channels * WaveBytesPerSample(bitsPerSample);
  const std::string format = Plural(channels, "channel", "channels") + " of " + std::to_string(bitsPerSample) + " bits";
  // The width has its own test because the block alone would let it pass: one channel of 72 bits
  // makes a block of only 9 bytes.
  if (bitsPerSample > 64 || block > kMax16)
    return "its header gives " + format + ", more than a WAV file can hold";
  // Two channels of 16 bits make a block of 4, so this refuses rates from 1073741824 on, where the
  // product reaches 2^32.
  if (sampleRate * block > kMax32)
    return "its header gives " + std::to_string(sampleRate) + " samples a second in " + format +
           ", more bytes a second than a WAV file can hold";
  return std::string();
}

std::string WaveDataSizeProblem(uint64_t dataBytes) {
  if (dataBytes <= kMaxWaveDataBytes) return std::string();
  return std::to_string(dataBytes) + " bytes of audio, more than a WAV file can hold (4 GB)";
}

std::string WaveHeaderRefusedText(const std::string& fileName, const std::string& problem) {
  return fileName + ": " + problem + ".";
}

}  // namespace vx
