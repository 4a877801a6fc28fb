// The program's decode and WMA encode calls: agreement with ffmpeg, the
// result codes and texts, memory loads, and the flash messages of encoding.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/formats/ui/wmf_routines.h"
#include "audio/formats/wmf_codec.h"
#include "core/flash_messages.h"
#include "tests/audio/codec_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// The folder and its source files are made once and shared by all tests here, so a test that
// writes into the folder needs names that do not disturb the others.
class WmfRoutines : public ::testing::Test {
 protected:
  static std::string dir;
  static void SetUpTestSuite() {
    dir = test::MakeTempDir("wmf");
    // The two channels carry different tones, so swapped or mixed channels would show up against
    // ffmpeg's result.
    const std::string tones = "-f lavfi -i sine=f=440:d=3 -f lavfi -i sine=f=660:d=3 -filter_complex amerge ";
    test::Ffmpeg(tones + "-c:a libmp3lame -b:a 128k", dir + "a.mp3");
    test::Ffmpeg(tones + "-c:a wmav2 -b:a 128k", dir + "a.wma");
    test::Ffmpeg("-f lavfi -i sine=f=300:d=2:r=48000 -c:a aac", dir + "a.m4a");
    // This file has a picture stream as well, so the decoder has to pick out the sound; the next
    // one has no sound at all and must be refused.
    test::Ffmpeg("-f lavfi -i testsrc=d=2:s=64x48 -f lavfi -i sine=d=2:r=22050 -c:v wmv2 -c:a wmav2 -shortest", dir + "a.wmv");
    test::Ffmpeg("-f lavfi -i testsrc=d=1:s=64x48 -c:v mpeg4", dir + "video.mp4");
    test::SoxTone(dir + "src.wav", 44100, 2, 2.0);
  }
};
std::string WmfRoutines::dir;

TEST_F(WmfRoutines, DecodeToWaveAgreesWithFfmpeg) {
  for (const char* name : {"a.mp3", "a.wma", "a.m4a", "a.wmv"}) {
    SCOPED_TRACE(name);
    std::string out = dir + name + ".wav";
    ASSERT_TRUE(DecodeToWave(dir + name, out));
    EXPECT_EQ(Wmf.WMFLastError, 0);
    std::string bytes = test::ReadFileBytes(out);
    // Header: an 18-byte format block.
    EXPECT_EQ(bytes.substr(12, 8), std::string("fmt \x12\0\0\0", 8));
    // The block after the 12-byte RIFF header takes 8 + 18 bytes, which puts the data chunk at 38.
    EXPECT_EQ(bytes.substr(38, 4), "data");
    uint32_t riff;
    std::memcpy(&riff, bytes.data() + 4, 4);
    EXPECT_EQ(riff, bytes.size() - 8);
    std::vector<int16_t> ours = test::WavData(bytes), theirs = test::FfmpegDecode(dir + name);
    // Two empty lists would agree, so the reference must hold samples before the comparison means
    // anything.
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_LE(test::MaxDiff(ours, theirs), 1);
  }
}

TEST_F(WmfRoutines, DecodeFailuresTable) {
  // A folder under the destination's name cannot be opened as a file, which forces the destination
  // error.
  fs::create_directory(dir + "adir.wav");
  struct Case {
    const char* source;
    const char* dest;
    int32_t code;
    const char* text;
  } cases[] = {
      {"missing.mp3", "x.wav", -1001, "The file decoder does not recognize this file."},
      {"video.mp4", "x.wav", -1001, "The file decoder does not recognize this file."},
      {"src.wav.none", "x.wav", -1001, "The file decoder does not recognize this file."},
      {"a.mp3", "adir.wav", -1002, "The destination file is locked. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_FALSE(DecodeToWave(dir + c.source, dir + c.dest));
    EXPECT_EQ(Wmf.WMFLastError, c.code);
    // rfind with position 0 tests only whether the text begins with the expected words.
    EXPECT_EQ(Wmf.WMFLastErrorText.rfind(c.text, 0), 0u) << Wmf.WMFLastErrorText;
    // For the destination error, more detail must follow the fixed words.
    if (c.code == -1002) EXPECT_GT(Wmf.WMFLastErrorText.size(), std::string(c.text).size());
  }
}

TEST_F(WmfRoutines, DecodeCompressedToMemory) {
  std::vector<int16_t> audio;
  std::vector<uint8_t> format;
  uint32_t bytes = 0;
  // An offset without a count does nothing.
  EXPECT_FALSE(DecodeCompressedToMemory(dir + "a.wav", dir + "m.wav", audio, format, bytes, 1000, 0, false));
  // "a.wma" and "a.mp3" both exist: the WMA is read; the WAV is written beside.
  ASSERT_TRUE(DecodeCompressedToMemory(dir + "a.wav", dir + "m.wav", audio, format, bytes, 0, 0, true));
  std::vector<int16_t> wma = test::FfmpegDecode(dir + "a.wma");
  EXPECT_EQ(audio.size(), wma.size());
  EXPECT_LE(test::MaxDiff(audio, wma), 1);
  // The count is in bytes, two for each sample of each channel.
  EXPECT_EQ(bytes, audio.size() * 2);
  EXPECT_EQ(format.size(), 18u);
  EXPECT_EQ(test::WavData(test::ReadFileBytes(dir + "m.wav")).size(), wma.size());
  // A WAV not older than the compressed file is not written again.
  test::WriteFileBytes(dir + "m.wav", "kept");
  ASSERT_TRUE(DecodeCompressedToMemory(dir + "a.wav", dir + "m.wav", audio, format, bytes, 0, 0, true));
  // The file holds only this text, yet the call succeeds and leaves it as it is.
  EXPECT_EQ(test::ReadFileBytes(dir + "m.wav"), "kept");
  // Part of the file: 5,000 frames from frame 20,000.
  ASSERT_TRUE(DecodeCompressedToMemory(dir + "a.wav", dir + "m2.wav", audio, format, bytes, 20000, 5000, true));
  // 5,000 stereo frames are 10,000 samples, and frame 20,000 starts at sample 40,000 of the full
  // decode.
  ASSERT_EQ(audio.size(), 10000u);
  EXPECT_LE(test::MaxDiff(audio, std::vector<int16_t>(wma.begin() + 40000, wma.begin() + 50000)), 1);
  // A partial load must leave no WAV behind, since a later full load could take it for the
  // complete file.
  EXPECT_FALSE(fs::exists(dir + "m2.wav"));
  // Neither beside the name.
  EXPECT_FALSE(DecodeCompressedToMemory(dir + "zz.wav", dir + "m3.wav", audio, format, bytes, 0, 0, false));
}

TEST_F(WmfRoutines, EncodeWaveToWMA) {
  // The destination already exists with other contents, so success also shows that it is replaced.
  test::WriteFileBytes(dir + "old.wma", "old contents");
  ResetFlashMessageLog();
  ASSERT_TRUE(EncodeWaveToWMA(dir + "src.wav", dir + "old.wma", 5, false, "Title", "Author", "Desc", "(c) me"));
  std::string info = test::Probe(dir + "old.wma", "stream=codec_name,sample_rate,channels,bit_rate:format=duration:format_tags");
  EXPECT_NE(info.find("codec_name=wmav2"), std::string::npos) << info;
  EXPECT_EQ(test::ProbeNumber(info, "sample_rate"), 44100);
  EXPECT_EQ(test::ProbeNumber(info, "channels"), 2);
  // Quality 5 is expected at 48,000 bits per second, within 10 percent.
  EXPECT_NEAR(test::ProbeNumber(info, "bit_rate"), 48000, 4800);
  EXPECT_NEAR(test::ProbeNumber(info, "duration"), 2.0, 0.05);
  EXPECT_NE(info.find("TAG:title=Title"), std::string::npos) << info;
  // The author is stored as the artist tag and the description as the comment tag.
  EXPECT_NE(info.find("TAG:artist=Author"), std::string::npos) << info;
  EXPECT_NE(info.find("TAG:copyright=(c) me"), std::string::npos) << info;
  EXPECT_NE(info.find("TAG:comment=Desc"), std::string::npos) << info;
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find(dir + "old.wma was successfully saved."), std::string::npos);

  // The voice quality: 8 kHz mono at the encoder's lowest bit rate.
  ASSERT_TRUE(EncodeWaveToWMA(dir + "src.wav", dir + "voice.wma", 1, true, "", "", "", ""));
  info = test::Probe(dir + "voice.wma", "stream=sample_rate,channels");
  EXPECT_EQ(test::ProbeNumber(info, "sample_rate"), 8000);
  EXPECT_EQ(test::ProbeNumber(info, "channels"), 1);

  // A 24-bit source matches no input format: the failure message names both files.
  test::SoxTone(dir + "deep.wav", 44100, 2, 0.5, 24);
  EXPECT_FALSE(EncodeWaveToWMA(dir + "deep.wav", dir + "deep.wma", 0, false, "", "", "", ""));
  EXPECT_NE(FlashMessageLog.front().find("Conversion of " + dir + "deep.wav to " + dir + "deep.wma failed."), std::string::npos)
      << FlashMessageLog.front();
  EXPECT_FALSE(fs::exists(dir + "deep.wma"));
}

TEST_F(WmfRoutines, WriterFailsWhenSourceCannotBeRead) {
  test::SoxTone(dir + "gone.wav", 44100, 2, 0.5);
  TWMAWriter writer(dir + "gone.wav", dir + "gone.wma", WMAQualityProfiles[0], "", "", "", "");
  // 0 means that the writer is ready, so the failure that follows belongs to WriteSamples and not
  // to the constructor.
  ASSERT_EQ(writer.fReadyToGo, 0);
  // On Linux a removed file stays readable through an open handle, so the expected failure shows
  // that WriteSamples opens the source by name.
  fs::remove(dir + "gone.wav");
  EXPECT_NE(writer.WriteSamples(), 0);
  // The writer is still alive here, so the output has to be gone before its destructor runs.
  EXPECT_FALSE(fs::exists(dir + "gone.wma"));
}

}  // namespace
}  // namespace vx
