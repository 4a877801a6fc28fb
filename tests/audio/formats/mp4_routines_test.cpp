// MPEG-4 audio both ways: files ffprobe reads as asked, the alerts, the
// cached codec check, and a failed conversion that keeps its source.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/formats/mp4_conversion.h"
#include "audio/formats/mp4_routines.h"
#include "core/flash_messages.h"
#include "tests/audio/codec_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// The codec check's result and the message log are globals, so both are reset before each test.
// Without that, the 0 set by hand in the failures test could make later conversions in the same
// process fail.
class Mp4Routines : public ::testing::Test {
 protected:
  std::string dir = test::MakeTempDir("mp4");
  void SetUp() override {
    ResetQuickTimeVersionState();
    ResetFlashMessageLog();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
    // two-second stereo source.
    ASSERT_TRUE(test::SoxTone(dir + "song.wav", 44100, 2, 2.0));
  }
};

TEST_F(Mp4Routines, ToMp4AndM4aAsFfprobeReads) {
  struct Case {
    const char* dest;
    const char* brand;
  } cases[] = {{"song.mp4", "isom"}, {"song.m4a", "M4A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest);
    // The last argument asks for the source to be deleted after success. It stays false here
    // because both passes and a later step use song.wav.
    ASSERT_TRUE(ConvertToMP4WithQuickTime(dir + "song.wav", dir + c.dest, false));
    std::string info = test::Probe(dir + c.dest, "stream=codec_name,sample_rate,channels:format=duration:format_tags=major_brand");
    EXPECT_NE(info.find("codec_name=aac"), std::string::npos) << info;
    EXPECT_EQ(test::ProbeNumber(info, "sample_rate"), 44100);
    EXPECT_EQ(test::ProbeNumber(info, "channels"), 2);
    // AAC works in frames of 1,024 samples, about 23 ms at 44,100 Hz, so the length may differ by
    // up to two such frames.
    EXPECT_NEAR(test::ProbeNumber(info, "duration"), 2.0, 0.05);
    EXPECT_NE(info.find(std::string("major_brand=") + c.brand), std::string::npos) << info;
    // The second pass expects its own file name at the front, so the newest message comes first in
    // the log.
    EXPECT_NE(FlashMessageLog.front().find(dir + c.dest + " was successfully saved."), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(dir + "song.wav"));
  // The stereo bit rate, on a source that uses it all.
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + dir + "noise.wav' synth 2 whitenoise vol 0.5 2>/dev/null").c_str()), 0);
  ASSERT_TRUE(ConvertToMP4WithQuickTime(dir + "noise.wav", dir + "noise.m4a", false));
  // The range is 10 percent either side of 160,000 bits per second. A plain tone could need far
  // fewer bits, which is why noise is measured.
  EXPECT_NEAR(test::ProbeNumber(test::Probe(dir + "noise.m4a", "stream=bit_rate"), "bit_rate"), 160000, 16000);
  ASSERT_TRUE(ConvertToMP4WithQuickTime(dir + "song.wav", dir + "moved.m4a", true));
  EXPECT_FALSE(fs::exists(dir + "song.wav"));
}

TEST_F(Mp4Routines, FailuresTable) {
  // A missing source: the codecs are not even asked.
  EXPECT_FALSE(ConvertToMP4WithQuickTime(dir + "none.wav", dir + "x.m4a", false));
  EXPECT_NE(FlashMessageLog.front().find("Cannot convert " + dir + "none.wav because it does not exist."), std::string::npos);
  // -1 means the codecs have not been checked yet; the check later leaves 1 for usable, and 0
  // stands for unusable.
  EXPECT_EQ(Mp4ConversionVars.QuickTimeVersionState, -1);
  // A failed conversion keeps the source even when asked to delete it.
  EXPECT_FALSE(ConvertToMP4WithQuickTime(dir + "song.wav", dir + "no/folder/x.m4a", true));
  EXPECT_TRUE(fs::exists(dir + "song.wav"));
  EXPECT_NE(FlashMessageLog.front().find("Conversion of " + dir + "song.wav to " + dir + "no/folder/x.m4a failed."), std::string::npos);
  EXPECT_FALSE(fs::exists(dir + "no/folder/x.m4a.part"));
  EXPECT_EQ(Mp4ConversionVars.QuickTimeVersionState, 1);
  // Once found unusable, later conversions fail at once.
  Mp4ConversionVars.QuickTimeVersionState = 0;
  // Setting the state to 0 by hand stands in for a failed check, so the refusal can be tested on a
  // machine where FFmpeg works.
  EXPECT_FALSE(ConvertToMP4WithQuickTime(dir + "song.wav", dir + "y.m4a", false));
  EXPECT_NE(FlashMessageLog.front().find("FFmpeg"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir + "y.m4a"));
}

TEST_F(Mp4Routines, ToWavAgreesWithFfmpeg) {
  ASSERT_TRUE(test::Ffmpeg("-f lavfi -i sine=d=1.5:r=48000 -c:a aac", dir + "in.m4a"));
  // A long path passes whole.
  std::string deep = dir + std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
  // Each folder name has 120 characters, within the usual limit of 255 for one name, while the
  // whole path passes 240.
  fs::create_directories(deep);
  ASSERT_TRUE(ConvertToWAVWithQuickTime(dir + "in.m4a", deep + "out.wav"));
  std::vector<int16_t> ours = test::WavData(test::ReadFileBytes(deep + "out.wav"));
  std::vector<int16_t> theirs = test::FfmpegDecode(dir + "in.m4a");
  EXPECT_EQ(ours.size(), theirs.size());
  // Both sides must give the same number of samples; a difference of one step per sample is
  // allowed for rounding.
  EXPECT_LE(test::MaxDiff(ours, theirs), 1);
  EXPECT_FALSE(ConvertToWAVWithQuickTime(dir + "missing.m4a", dir + "o.wav"));
  EXPECT_NE(FlashMessageLog.front().find("Failed to convert to WAV.  Error = -1001"), std::string::npos);
}

}  // namespace
}  // namespace vx
