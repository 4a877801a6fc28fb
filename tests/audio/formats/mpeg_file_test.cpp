// MPEG audio frame headers: decoded fields, the scan past leading bytes,
// Xing headers and the encoder guess.
#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/formats/mpeg_file.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Decodes single header words. The frame length is 144,000 times the bit rate divided by the
// sample rate, cut to a whole number: 144,000 * 128 / 44,100 is 417.96, so 417, and the padding
// bit adds one byte to make 418.
TEST(MpegFile, DecodeHeaderTable) {
  struct Case {
    uint32_t header;
    // A refused header may still leave fields filled in. Without sync, or with the reserved
    // version, they all stay 0; with a bad layer, bit-rate index or rate index, the other fields
    // are decoded and the frame length is 0.
    bool valid;
    int version, layer, rate, bitRate, mode, frameLength;
    bool padding;
  } cases[] = {
      {0xFFFB9064, true, 1, 3, 44100, 128, 1, 417, false},
      {0xFFFB9264, true, 1, 3, 44100, 128, 1, 418, true},
      {0xFFF36064, true, 2, 3, 22050, 48, 1, 313, false},   // MPEG 2, bit-rate index 6
      {0xFFE36064, true, 3, 3, 11025, 48, 1, 626, false},   // MPEG 2.5
      {0xFFFDA0C0, true, 1, 2, 44100, 192, 3, 626, false},  // layer II, single channel
      {0xFFEB9064, false, 0, 0, 0, 0, 0, 0, false},         // reserved version bits 01
      {0xFFF99064, false, 1, 0, 44100, 0, 1, 0, false},     // layer bits 00
      {0xFFFBF064, false, 1, 3, 44100, 0, 1, 0, false},     // bit-rate index 15
      {0xFFFB9C64, false, 1, 3, 0, 128, 1, 0, false},       // rate index 3
      {0x7FFB9064, false, 0, 0, 0, 0, 0, 0, false},         // no sync
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.header);
    TMPEGData d;
    // The zeros expected for refused headers depend on this reset, since a refused header need not
    // write each field.
    ResetData(d);
    EXPECT_EQ(DecodeHeader(c.header, d), c.valid);
    EXPECT_EQ(d.Version, c.version);
    EXPECT_EQ(d.Layer, c.layer);
    EXPECT_EQ(d.SampleRate, c.rate);
    EXPECT_EQ(d.BitRate, c.bitRate);
    EXPECT_EQ(d.Mode, c.mode);
    EXPECT_EQ(d.FrameLength, c.frameLength);
    EXPECT_EQ(d.Padding, c.padding);
  }
}

// Builds a frame with its header in big-endian order, the given bytes right after it, and zeros up
// to the length. A length below the header's own frame length makes a frame that is cut short.
std::string Frame(uint32_t header, size_t length, const std::string& after = "") {
  std::string f{char(header >> 24), char(header >> 16), char(header >> 8), char(header)};
  f += after;
  f.resize(length, '\0');
  return f;
}

std::string BE(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

TEST(MpegFile, FReadDataTable) {
  std::string dir = test::MakeTempDir("mpeg");
  // The tag's size bytes are zero, so they do not lead to the frame; the scan must get through the
  // 0xFF run. Where the run meets the real header, the bytes FF FF FB 90 also have sync, but their
  // bit-rate index is 15 and they are refused.
  std::string id3 = "ID3\x03" + std::string(6, '\0') + std::string(300, '\xFF');  // 0xFF runs without a valid header
  // The Xing mark sits at byte 36, after the 4-byte header and the 32 bytes of side information of
  // an MPEG 1 stereo frame. The frame count follows the flags; a count of 0 cannot be used as a
  // divisor, and its row expects 128, 128 and 60.
  std::string xing0 = Frame(0xFFFB9064, 36) + "Xing" + std::string("\0\0\0\x0F", 4) + BE(0) + std::string(300, '\0');
  std::string xing100 = Frame(0xFFFB9064, 36) + "Xing" + std::string("\0\0\0\x0F", 4) + BE(100) + std::string(300, '\0');
  // The file comes to 865 bytes, and 865 / 1,000,000 is 0 in whole numbers.
  std::string xingHuge = Frame(0xFFFB9064, 36) + "Xing" + std::string("\0\0\0\x0F", 4) + BE(1000000) + std::string(400, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    int32_t result;
    int rate, bitRate, frameLength, duration;
    // The German text means that the encoder was not recognised; it is also what remains when no
    // frame is found.
    const char* encoder;
  } cases[] = {
      {"plain frames", Frame(0xFFFB9064, 417) + Frame(0xFFFB9064, 417), 0, 44100, 128, 417, 0, "Encoder nicht erkannt"},
      {"ID3 tag first", id3 + Frame(0xFFFB9064, 417) + Frame(0xFFFB9064, 417), 0, 44100, 128, 417, 0, "Encoder nicht erkannt"},
      {"reserved version skipped", Frame(0xFFEB9064, 10) + Frame(0xFFFB9064, 417) + Frame(0xFFFB9064, 417), 0, 44100, 128, 417, 0, "Encoder nicht erkannt"},
      {"Xing with 0 frames", xing0 + Frame(0xFFFB9064, 417), 0, 44100, 128, 128, 60, "Audio Catalyst VBR"},
      {"Xing with 100 frames", xing100 + std::string(60000, '\0'), 0, 44100, 0, 0, 0, "Audio Catalyst VBR"},
      // So many frames that the mean bit rate comes out at 0 or below: the
      // frame header's values stay.
      {"Xing with a zero mean", xingHuge + Frame(0xFFFB9064, 417), 0, 44100, 128, 417, 0, "Audio Catalyst VBR"},
      {"encoder byte 0x44", Frame(0xFFFB9044, 417, std::string("\x01\x05", 2)) + Frame(0xFFFB9064, 417), 0, 44100, 128, 417, 0, "Audioactive P. Studio"},
      {"encoder bit 3", Frame(0xFFFB900C, 417) + Frame(0xFFFB9064, 417), 0, 44100, 128, 417, 0, "Audio Catalyst"},
      {"encoder byte 0x04", Frame(0xFFFB9004, 417, std::string("\x0F\x05", 2)) + Frame(0xFFFB9064, 417), 0, 44100, 128, 417, 0, "Mp3 Compressor"},
      {"no frame at all", std::string(500, 'x'), -1, 0, 0, 0, 0, "Encoder nicht erkannt"},
      {"frame longer than the file", Frame(0xFFFB9064, 100), -1, 0, 0, 0, 0, "Encoder nicht erkannt"},
      {"five bytes", "\xFF\xFB\x90\x64\x00", 0, 0, 0, 0, 0, "Encoder nicht erkannt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFileBytes(dir + "f.mp3", c.bytes);
    TMPEGData d;
    EXPECT_EQ(FReadData(d, dir + "f.mp3"), c.result);
    EXPECT_EQ(d.SampleRate, c.rate);
    EXPECT_EQ(d.encoder, c.encoder);
    if (std::string(c.what) == "Xing with 100 frames") {
      // The file has 60,348 bytes, so the mean frame is 603 bytes. That gives 603 * 44,100 /
      // 144,000 = 184 kbit/s and 60,348 * 8 / 184,000 = 2 seconds, each cut to a whole number.
      int32_t mean = static_cast<int32_t>(c.bytes.size()) / 100;
      EXPECT_EQ(d.FrameLength, mean);
      EXPECT_EQ(d.BitRate, mean * 44100 / 144000);
      EXPECT_EQ(d.Duration, static_cast<int>(c.bytes.size()) * 8 / (d.BitRate * 1000));
    } else {
      EXPECT_EQ(d.BitRate, c.bitRate);
      EXPECT_EQ(d.FrameLength, c.frameLength);
      // A duration of 0 in the table means that it is not checked for that row.
      if (c.duration) EXPECT_EQ(d.Duration, c.duration);
    }
  }
  TMPEGData d;
  EXPECT_EQ(FReadData(d, dir + "missing.mp3"), -1);
  // A first argument of 0 with 128 as the second gives 0, like the header above whose rate is 0
  // and bit rate 128.
  EXPECT_EQ(CalcFrameLength(0, 128, false), 0);
}

TEST(MpegFile, ReadsAnMp3FromFfmpeg) {
  std::string dir = test::MakeTempDir("mpeg");
  // Without a Xing frame the bit rate has to come from an ordinary frame header.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=d=2:r=22050 -ac 2 -c:a libmp3lame -b:a 48k -write_xing 0 '" + dir + "t.mp3'").c_str()), 0);
  TMPEGData d;
  ASSERT_EQ(FReadData(d, dir + "t.mp3"), 0);
  EXPECT_EQ(d.Version, 2);
  EXPECT_EQ(d.Layer, 3);
  EXPECT_EQ(d.SampleRate, 22050);
  EXPECT_EQ(d.BitRate, 48);
  // The duration is in whole seconds with the fraction dropped, so it may come out one lower.
  EXPECT_NEAR(d.Duration, 2, 1);
}

}  // namespace
}  // namespace vx
