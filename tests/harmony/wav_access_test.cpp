/*
 * Exercises the slot-based WAV calls on small files in a temporary directory. A reading test opens
 * a file into a numbered slot, which fills a THarmonyWavStream, and hands that description back
 * with each frame read or frame seek. A writing test goes from CreateWav through WriteWavHeader
 * and WriteWavFrames to FinishWav, in that order, then checks the bytes on disk. The slots are
 * state shared by the whole process, so each test has to give back those it took.
 */
#include "harmony/wav_access.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/harmony/harmony_files.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class HarmonyWav : public ::testing::Test {
 protected:
  void SetUp() override { dir = test::MakeTempDir("wav"); }
  void TearDown() override {
    // Slots outlive the fixture, so one left open would make a later test's open on that number
    // fail. Refused opens are covered too: the tests don't close after them, so a refusal that
    // kept its slot shows up here.
    for (int s = 0; s < kWavSlots; ++s) EXPECT_FALSE(WavSlotInUse(s)) << "slot " << s << " left open";
  }
  // File names are appended directly, so the path has to end in a separator.
  std::string dir;
};

TEST_F(HarmonyWav, OpensOnlyNamesEndingInDotWav) {
  const std::vector<double> samples(100, 0.25);
  struct Case {
    const char* name;
    bool opens;
  };
  for (const Case c : {Case{"a.wav", true}, Case{"b.WAV", true}, Case{"c.Wav", true}, Case{"d.wave", false},
                       Case{"e.wa", false}, Case{"f", false}}) {
    test::WriteWav(dir + c.name, 1, 44100, 16, samples);
    THarmonyWavStream d;
    EXPECT_EQ(OpenWavForReading(0, dir + c.name, false, d), c.opens) << c.name;
    if (c.opens) {
      EXPECT_EQ(d.Mode, 2);
      EXPECT_EQ(d.Frames, 100);
      // 12 bytes of RIFF head, 24 of fmt chunk and 8 of data chunk head.
      EXPECT_EQ(d.DataOffset, 44);
      CloseWav(0);
    }
  }
  // Not PCM, not RIFF, or cut short: refused.
  std::string f = test::ReadFileBytes(dir + "a.wav");
  // Offset 20 is the low byte of the format tag, just past the 12-byte RIFF head and the 8-byte
  // fmt chunk head.
  f[20] = 3;  // IEEE float
  test::WriteFileBytes(dir + "float.wav", f);
  test::WriteFileBytes(dir + "text.wav", "hello, this is not a wave file at all");
  // The fmt body runs from byte 20 to 36, so 30 bytes end inside it.
  test::WriteFileBytes(dir + "short.wav", f.substr(0, 30));
  for (const char* name : {"float.wav", "text.wav", "short.wav", "missing.wav"}) {
    THarmonyWavStream d;
    EXPECT_FALSE(OpenWavForReading(0, dir + name, false, d)) << name;
  }
}

TEST_F(HarmonyWav, ReadsStereo8BitAsTwoChannelsInTheUnsignedRange) {
  std::vector<double> interleaved;
  for (int i = 0; i < 256; ++i) {
    interleaved.push_back(i / 128.0 - 1.0);          // left: every byte value
    interleaved.push_back((255 - i) / 128.0 - 1.0);  // right: the same, backwards
  }
  test::WriteWav(dir + "s8.wav", 2, 22050, 8, interleaved);
  THarmonyWavStream d;
  ASSERT_TRUE(OpenWavForReading(0, dir + "s8.wav", false, d));
  EXPECT_EQ(d.Channels, 2);
  EXPECT_EQ(d.BytesPerSample, 1);
  // Room for 300 frames against 256 in the file, so the short count comes from the data's end and
  // not from the buffers.
  std::vector<float> l(300), r(300);
  float* ch[4] = {l.data(), r.data(), nullptr, nullptr};
  uint8_t scratch[300 * 2];
  EXPECT_EQ(ReadWavFrames(0, 300, d, ch, scratch), 256);  // fewer at the end of the data
  EXPECT_FLOAT_EQ(l[0], -1.0f);
  EXPECT_FLOAT_EQ(l[255], 0.9921875f);
  EXPECT_FLOAT_EQ(r[0], 0.9921875f);
  EXPECT_FLOAT_EQ(r[255], -1.0f);
  EXPECT_EQ(ReadWavFrames(0, 10, d, ch, scratch), 0);
  // Positioned by byte, the stream cannot be read until a frame seek.
  ASSERT_TRUE(SeekWavByte(0, 44));
  EXPECT_EQ(ReadWavFrames(0, 10, d, ch, scratch), -2);
  ASSERT_TRUE(SeekWavFrame(0, 128, d));
  EXPECT_EQ(ReadWavFrames(0, 1, d, ch, scratch), 1);
  // Frame 128 was made from 128 / 128 - 1 = 0. Its neighbours are 1/128 away, so a seek off by one
  // frame fails here.
  EXPECT_FLOAT_EQ(l[0], 0.0f);
  CloseWav(0);
}

TEST_F(HarmonyWav, Reads24And32BitSamplesAtTheirLevel) {
  // A 24-bit song's vocal take (or a 32-bit file) is read at its level, not as silence.
  const std::vector<double> samples = {0.5, -0.5, -1.0, 0.25, 0.0, 0.999};
  for (const int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    const std::string path = dir + "deep" + std::to_string(bits) + ".wav";
    test::WriteWav(path, 1, 48000, bits, samples);
    THarmonyWavStream d;
    ASSERT_TRUE(OpenWavForReading(0, path, false, d));
    EXPECT_EQ(d.BytesPerSample, bits / 8);
    // The 7.0 fill lies outside the sample range, so a frame left unwritten can't pass for
    // silence.
    std::vector<float> l(samples.size(), 7.0f);
    float* ch[4] = {l.data(), nullptr, nullptr, nullptr};
    std::vector<uint8_t> scratch(samples.size() * 4);
    ASSERT_EQ(ReadWavFrames(0, static_cast<int32_t>(samples.size()), d, ch, scratch.data()),
              static_cast<int32_t>(samples.size()));
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(l[i], samples[i], 1e-6) << i;
    CloseWav(0);
  }
}

TEST_F(HarmonyWav, WritesFullScaleClampedAndTruncatedAndFinishCompletesTheSizes) {
  THarmonyWavStream templ;
  templ.Channels = 1;
  templ.SampleRate = 44100;
  templ.BitsPerSample = 16;
  templ.BytesPerSample = 2;
  struct Case {
    int bits;
    std::vector<float> in;
    std::vector<int32_t> stored;
  };
  // Scaling is by the negative full scale: 0.5 x 32768 = 16384, while 1.0 gives 32768 and is
  // clamped to 32767. -0.00002 gives about -0.66, which truncates to 0 where rounding would give
  // -1. For 8 bits, -0.999 x 128 + 128 is about 0.13 and is stored as 0; truncating before adding
  // the 128 would give 1.
  const Case cases[] = {
      {16, {1.0f, -1.0f, 2.0f, -2.0f, 0.5f, -0.00002f}, {32767, -32768, 32767, -32768, 16384, 0}},
      {8, {1.0f, -1.0f, 0.0f, -0.999f}, {255, 0, 128, 0}},
      {24, {1.0f, -1.0f, 0.5f}, {8388607, -8388608, 4194304}},
      {32, {1.0f, -1.0f, 0.5f}, {2147483647, -2147483647 - 1, 1073741824}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    templ.BitsPerSample = c.bits;
    templ.BytesPerSample = c.bits / 8;
    const std::string path = dir + "out" + std::to_string(c.bits) + ".wav";
    THarmonyWavStream d;
    ASSERT_TRUE(CreateWav(1, path, templ, d));
    ASSERT_TRUE(WriteWavHeader(1, d));
    const float* ch[4] = {c.in.data(), nullptr, nullptr, nullptr};
    ASSERT_EQ(WriteWavFrames(1, static_cast<int32_t>(c.in.size()), d, ch), static_cast<int32_t>(c.in.size()));
    // Nothing of that name until the file is finished.
    struct stat st;
    EXPECT_NE(::stat(path.c_str(), &st), 0);
    // Finishing also frees the slot: the next case creates its file in slot 1 with no CloseWav
    // between.
    ASSERT_TRUE(FinishWav(1, d, static_cast<int32_t>(c.in.size())));
    const std::string f = test::ReadFileBytes(path);
    ASSERT_EQ(f.size(), 44 + c.in.size() * (c.bits / 8));
    for (size_t i = 0; i < c.stored.size(); ++i) {
      const int bps = c.bits / 8;
      int32_t v = static_cast<int32_t>(test::GetLe(f, 44 + i * bps, bps));
      if (bps == 2) v = static_cast<int16_t>(v);
      // Sign extension by hand, as there is no 24-bit type: 0x800000 becomes -8388608. 8-bit
      // values stay unsigned.
      if (bps == 3 && (v & 0x800000)) v -= 0x1000000;
      EXPECT_EQ(v, c.stored[i]) << i;
    }
  }
  // 1,000 frames of 16-bit mono: data size 2,000, RIFF size the file less 8.
  templ.BitsPerSample = 16;
  templ.BytesPerSample = 2;
  THarmonyWavStream d;
  ASSERT_TRUE(CreateWav(2, dir + "thousand.wav", templ, d));
  ASSERT_TRUE(WriteWavHeader(2, d));
  std::vector<float> zeros(1000, 0.1f);
  const float* ch[4] = {zeros.data(), nullptr, nullptr, nullptr};
  ASSERT_EQ(WriteWavFrames(2, 1000, d, ch), 1000);
  ASSERT_TRUE(FinishWav(2, d, 1000));
  const test::TWavContent w = test::ReadWav(dir + "thousand.wav");
  EXPECT_EQ(w.DataSize, 2000u);
  EXPECT_EQ(w.RiffSize, w.FileSize - 8);
  EXPECT_EQ(w.FileSize, 2044u);
  EXPECT_EQ(d.Frames, 1000);
}

TEST_F(HarmonyWav, FinishRewritesTheSizeOfAListChunkAfterTheData) {
  test::WriteWav(dir + "tagged.wav", 1, 44100, 16, std::vector<double>(10, 0.0));
  // The explicit length 16 keeps the zero bytes; without it the string would end after "LIST".
  std::string f = test::ReadFileBytes(dir + "tagged.wav") + std::string("LIST\x00\x00\x00\x00INFOabcd", 16);
  test::WriteFileBytes(dir + "tagged.wav", f);
  THarmonyWavStream d;
  ASSERT_TRUE(OpenWavForReading(3, dir + "tagged.wav", true, d));
  EXPECT_EQ(d.Frames, 10);
  // A frame count of -1 keeps the data size already in the header, here 10 frames x 2 bytes = 20.
  ASSERT_TRUE(FinishWav(3, d, -1));
  f = test::ReadFileBytes(dir + "tagged.wav");
  EXPECT_EQ(test::GetLe(f, 40, 4), 20u);  // kept
  EXPECT_EQ(test::GetLe(f, 4, 4), f.size() - 8);
  // The data ends at 44 + 20 = 64, where the LIST id stands, so its size field is at 68. The file
  // is 80 bytes long: 80 - 64 - 8 = 8.
  EXPECT_EQ(test::GetLe(f, 68, 4), 8u);  // from the LIST id to the end, less its 8-byte head
}

TEST_F(HarmonyWav, SlotsOutsideTheTableOrInUseAreRefused) {
  test::WriteWav(dir + "a.wav", 1, 44100, 16, std::vector<double>(4, 0.0));
  THarmonyWavStream d, e;
  EXPECT_FALSE(OpenWavForReading(-1, dir + "a.wav", false, d));
  EXPECT_FALSE(OpenWavForReading(kWavSlots, dir + "a.wav", false, d));
  ASSERT_TRUE(OpenWavForReading(33, dir + "a.wav", false, d));
  EXPECT_FALSE(OpenWavForReading(33, dir + "a.wav", false, e));
  EXPECT_FALSE(CreateWav(33, dir + "b.wav", d, e));
  CloseWav(33);
  // An undescribed stream is refused by the frame calls.
  THarmonyWavStream none;
  float buf[4] = {};
  float* ch[4] = {buf, nullptr, nullptr, nullptr};
  uint8_t scratch[16];
  // -1 is distinct from the -2 of a byte-positioned stream and the 0 at the end of the data.
  EXPECT_EQ(ReadWavFrames(5, 4, none, ch, scratch), -1);
}

}  // namespace
}  // namespace vx
