// Fades at the edges of a wave file: their length by sample rate, the ramps
// written in place for 16- and 24-bit data, and files too short to fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "audio/base/wave_fades.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Appends the low bytes of v, least significant first, as RIFF fields are stored. Higher bytes are
// dropped, so a negative sample cast to uint32_t keeps its two's complement form: -2 in 2 bytes
// becomes FE FF.
void Put(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A mono PCM file of count samples all at value.
std::string WaveBytes(int rate, int bits, int count, int32_t value) {
  const int bytes = bits / 8;
  std::string data;
  for (int i = 0; i < count; ++i) Put(data, static_cast<uint32_t>(value), bytes);
  std::string f = "RIFF";
  // The RIFF size leaves out its own 8-byte tag and size, so the 44-byte header adds 36.
  Put(f, 36 + data.size(), 4);
  f += "WAVEfmt ";
  Put(f, 16, 4);
  Put(f, 1, 2);
  Put(f, 1, 2);
  Put(f, rate, 4);
  Put(f, rate * bytes, 4);
  Put(f, bytes, 2);
  Put(f, bits, 2);
  f += "data";
  Put(f, data.size(), 4);
  return f + data;
}

std::vector<int32_t> Samples(const std::string& path, int bits) {
  std::ifstream in(path, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), {});
  std::vector<int32_t> out;
  const int bytes = bits / 8;
  // Skips the fixed 44-byte header that WaveBytes writes without walking the chunks. A file with
  // extra chunks would be misread here.
  for (size_t i = 44; i + bytes <= s.size(); i += bytes) {
    int32_t v = 0;
    for (int b = 0; b < bytes; ++b) v |= static_cast<uint8_t>(s[i + b]) << (8 * b);
    // Sign-extends a value narrower than 32 bits: 0xFFFFFF at 24 bits is 16777215 - 16777216 = -1.
    if (v & (1 << (bits - 1))) v -= 1 << bits;
    out.push_back(v);
  }
  return out;
}

TEST(WaveFades, LengthBySampleRate) {
  EXPECT_EQ(WaveFadeLength(44100, 1 << 20, 2), 256);
  EXPECT_EQ(WaveFadeLength(48000, 1 << 20, 2), 256);
  EXPECT_EQ(WaveFadeLength(22050, 1 << 20, 2), 128);
  // 256 x 8000 / 44100 is 46.4, which gives 46.
  EXPECT_EQ(WaveFadeLength(8000, 1 << 20, 2), 46);
  EXPECT_EQ(WaveFadeLength(44100, 30, 2), 7);  // 15 samples: too short to fade
}

TEST(WaveFades, RampsAreWrittenInPlace) {
  const std::string dir = test::MakeTempDir("wave_fades");
  for (int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    const std::string path = dir + "f" + std::to_string(bits) + ".wav";
    const int32_t full = bits == 16 ? 16384 : 4194304;
    test::WriteFileBytes(path, WaveBytes(22050, bits, 1000, full));
    ASSERT_TRUE(FadeWaveFileEdges(path, true, true, 0));
    const auto s = Samples(path, bits);
    ASSERT_EQ(s.size(), 1000u);
    EXPECT_EQ(s[0], 0);
    // At 22050 Hz the ramp is 128 samples long, so sample 64 has a gain of 64 / 128.
    EXPECT_EQ(s[64], full / 2);
    EXPECT_EQ(s[500], full);
    // The fade-out covers samples 872 to 999. It starts at full gain and ends one step above
    // silence, which for 16 bits is 16384 / 128 = 128.
    EXPECT_EQ(s[1000 - 128], full);
    EXPECT_EQ(s[999], static_cast<int32_t>(std::lround(full * (1.0 / 128))));
  }
  // Fewer than 16 samples: unchanged.
  const std::string shortPath = dir + "short.wav";
  test::WriteFileBytes(shortPath, WaveBytes(44100, 16, 15, 1000));
  ASSERT_TRUE(FadeWaveFileEdges(shortPath, true, true, 0));
  for (int32_t v : Samples(shortPath, 16)) EXPECT_EQ(v, 1000);
  // A missing file is a failure, while a file too short to fade counts as success.
  EXPECT_FALSE(FadeWaveFileEdges(dir + "missing.wav", true, true, 0));
}

}  // namespace
}  // namespace vx
