// FFmpeg is loaded with the media module on the first call that needs it, and
// without the module every call fails as a missing codec does, saying why once.
#include <gtest/gtest.h>

#include "platform/media/media_codec_list.h"
#include "platform/media/media_decoder.h"
#include "platform/media/media_encoder.h"
#include "platform/media/media_errors.h"
#include "platform/media/media_video.h"
#include "tests/support/child_test_run.h"
#include "tests/support/test_home.h"

namespace vx::media {
namespace {

// Needs a process in which nothing has used the media module yet, because a library once loaded
// would already be mapped. The DISABLED_ prefix keeps it out of ordinary runs;
// FFmpegIsLoadedOnFirstUse starts it by name in a child.
TEST(MediaModuleChild, DISABLED_LoadsFFmpegOnFirstUse) {
  EXPECT_FALSE(test::LibraryMapped("libvxmedia.so"));
  EXPECT_FALSE(test::LibraryMapped("libavcodec"));
  // The error texts are the program's own.
  EXPECT_FALSE(MediaErrorText(kMediaNotRecognized).empty());
  EXPECT_FALSE(test::LibraryMapped("libvxmedia.so"));
  // Constructing the decoder is enough to load the module, before any file is opened.
  TMediaDecoder decoder;
  EXPECT_TRUE(test::LibraryMapped("libvxmedia.so"));
  EXPECT_TRUE(test::LibraryMapped("libavcodec"));
  // This is the answer of a working module to a missing file; without the module, Open gives
  // kMediaCreateFailed instead.
  EXPECT_EQ(decoder.Open(test::TestHome() + "missing.mp3"), kMediaNotRecognized);
}

// Run in a child by WithoutTheModuleCallsFailAndSayWhyOnce, with VXW_MODULE_DIR naming an empty
// folder. Each object must still be usable after its failed Open, and its calls must return their
// failure values.
TEST(MediaModuleChild, DISABLED_WithoutTheModuleEveryCallFails) {
  const std::string dir = test::MakeTempDir("media");
  TMediaDecoder decoder;
  EXPECT_EQ(decoder.Open(dir + "any.mp3"), kMediaCreateFailed);
  // Holds data before the failing Read, and serves again below as the single stereo frame given to
  // the encoder.
  std::vector<int16_t> block{1, 2};
  EXPECT_EQ(decoder.Read(block), kMediaDecodeFailed);
  EXPECT_EQ(decoder.DurationFrames(), -1);
  EXPECT_EQ(decoder.Format().Channels, 0);
  EXPECT_FALSE(decoder.SeekFrame(0));
  EXPECT_EQ(DecodeFileToWav(dir + "any.mp3", dir + "out.wav"), kMediaCreateFailed);

  TMediaEncoder encoder;
  TEncodeSettings settings;
  settings.Encoder = "pcm_s16le";
  TPcmFormat format;
  format.SampleRate = 44100;
  format.Channels = 2;
  EXPECT_EQ(encoder.Open(dir + "out.wma", settings, format), kEncoderMissing);
  EXPECT_EQ(encoder.Write(block.data(), 1), kEncoderWriteFailed);
  EXPECT_EQ(encoder.OutSampleRate(), 0);
  EXPECT_FALSE(EncoderAvailable("pcm_s16le", ""));
  EXPECT_FALSE(DecoderAvailableFor("pcm_s16le"));
  EXPECT_TRUE(ListWaveEncoders().empty());
  const uint8_t wave[18] = {0x55, 0, 2, 0, 0x44, 0xAC, 0, 0};
  EXPECT_EQ(FindCodecFormat(wave, sizeof wave), nullptr);

  TVideoDecoder video;
  EXPECT_EQ(video.Open(dir + "any.mp4"), kMediaCreateFailed);
  // Besides the result code, the error text must name the library that could not be loaded.
  EXPECT_NE(video.LastError().find("libvxmedia.so"), std::string::npos) << video.LastError();
  EXPECT_EQ(video.Info().Width, 0);
  TVideoFrame frame;
  EXPECT_FALSE(video.ReadFrame(frame));
  TVideoEncoder videoOut;
  TVideoEncodeSettings videoSettings;
  videoSettings.Encoder = "ffv1";
  videoSettings.Width = videoSettings.Height = 16;
  EXPECT_EQ(videoOut.Open(dir + "out.avi", videoSettings, nullptr), kEncoderMissing);
  EXPECT_NE(videoOut.LastError().find("libvxmedia.so"), std::string::npos);
  // Nothing was written.
  EXPECT_FALSE(std::filesystem::exists(dir + "out.wav"));
  // A failed Open must not leave an empty output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir + "out.wma"));
  EXPECT_FALSE(std::filesystem::exists(dir + "out.avi"));
}

TEST(MediaModule, FFmpegIsLoadedOnFirstUse) {
  const test::TChildTestRun run = test::RunTestInChild("MediaModuleChild.DISABLED_LoadsFFmpegOnFirstUse", {});
  EXPECT_EQ(run.Status, 0) << run.Output;
}

TEST(MediaModule, WithoutTheModuleCallsFailAndSayWhyOnce) {
  // The folder is new and has no library in it, so the child's search for the module fails.
  const std::string empty = test::MakeTempDir("modules");
  const test::TChildTestRun run =
      test::RunTestInChild("MediaModuleChild.DISABLED_WithoutTheModuleEveryCallFails", {"VXW_MODULE_DIR=" + empty});
  EXPECT_EQ(run.Status, 0) << run.Output;
  // The child makes many failing calls through several classes, yet the reason may be printed only
  // once in the process. Finding the folder's path in the message also shows that the search used
  // VXW_MODULE_DIR.
  EXPECT_EQ(test::CountOf(run.Output, "Audio and video decoding is not available. Cannot find the program library "
                                      "libvxmedia.so (looked in " + empty + ")"),
            1)
      << run.Output;
}

}  // namespace
}  // namespace vx::media
