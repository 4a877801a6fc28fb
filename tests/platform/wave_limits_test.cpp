#include "platform/wave_limits.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// Formats at and past the edges of the header's 16- and 32-bit fields.
TEST(WaveLimits, FormatsAtAndPastTheHeaderFields) {
  struct TCase {
    uint64_t rate, channels, bits;
    const char* problem;  // empty: a WAV holds it
  } cases[] = {
      {44100, 2, 16, ""},
      {0xFFFFFFFF, 1, 8, ""},  // 4,294,967,295 bytes a second: the byte-rate field's largest
      {0x80000000, 1, 16, "2147483648 samples a second in 1 channel of 16 bits, more bytes a second than a WAV file can hold"},
      // The input the converter's fuzzing found: the byte rate wraps a signed 32-bit product.
      {2097163025, 2, 16, "2097163025 samples a second in 2 channels of 16 bits, more bytes a second than a WAV file can hold"},
      {0x100000000, 1, 0, "4294967296 samples a second, more than a WAV file can hold"},
      {0, 2, 16, "a sample rate of 0"},
      {44100, 0, 16, "no channels"},
      {8000, 65535, 8, ""},  // a block of 65,535 bytes
      {8000, 32768, 16, "32768 channels of 16 bits, more than a WAV file can hold"},
      {8000, 65536, 0, "65536 channels, more than a WAV file can hold"},
      {8000, 1, 65535, "1 channel of 65535 bits, more than a WAV file can hold"},
      {48000, 2, 24, ""},
      {44100, 2, 0, ""},  // compressed: no fixed sample width
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " x " + std::to_string(c.bits));
    EXPECT_EQ(WaveFormatProblem(c.rate, c.channels, c.bits), c.problem);
    EXPECT_EQ(WaveFormatFits(c.rate, c.channels, c.bits), *c.problem == 0);
  }
}

TEST(WaveLimits, DataSizesUpToTheRiffField) {
  EXPECT_EQ(WaveDataSizeProblem(0), "");
  EXPECT_EQ(WaveDataSizeProblem(kMaxWaveDataBytes), "");
  EXPECT_NE(WaveDataSizeProblem(kMaxWaveDataBytes + 1), "");
  // The RIFF size (data + 36) and the padded data still fit 32 bits.
  EXPECT_LE(kMaxWaveDataBytes + 1 + 36, 0xFFFFFFFFull);
  EXPECT_EQ(WaveHeaderRefusedText("/a/b.wav", "no channels"), "/a/b.wav: its header gives no channels.");
}

}  // namespace
}  // namespace vx
