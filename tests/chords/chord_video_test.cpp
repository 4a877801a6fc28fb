// The chord sheet video's rules without windows: presets, the checks of the
// typed numbers, the output name, the default codec and the request's
// pictures.
#include "chords/chord_video.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(ChordVideo, PresetsFromTheLargestSizeDown) {
  const std::vector<std::string> items = VideoPresetItems();
  const std::vector<std::string> expected = {"1080p: 1920x1080", "720p: 1280x720", "480p: 854x480", "360p: 640x360",
                                             "240p: 426x240"};
  EXPECT_EQ(items, expected);
}

TEST(ChordVideo, TypedNumbers) {
  struct Case {
    const char *w, *h, *fps;
    int32_t W, H, Fps;
    bool asTyped;
    size_t messages;
  } cases[] = {
      {"640", "360", "10", 640, 360, 10, true, 0},
      {"1920", "1080", "30", 1920, 1080, 30, true, 0},
      {"2000", "360", "10", 800, 360, 10, false, 1},   // too wide: the sheet's width
      {"640", "1081", "10", 640, 500, 10, false, 1},
      {"0", "0", "0", 800, 500, 10, false, 3},
      {"-640", "-360", "-5", 800, 500, 10, false, 3},  // negative refused like 0
      {"abc", "36x", "", 800, 500, 10, false, 3},
  };
  for (const Case& c : cases) {
    const TVideoNumbers n = CheckVideoNumbers(c.w, c.h, c.fps, 800, 500);
    EXPECT_EQ(n.Width, c.W) << c.w;
    EXPECT_EQ(n.Height, c.H) << c.h;
    EXPECT_EQ(n.Fps, c.Fps) << c.fps;
    EXPECT_EQ(n.SizeAsTyped, c.asTyped) << c.w;
    EXPECT_EQ(n.Messages.size(), c.messages) << c.w;
  }
  EXPECT_EQ(CheckVideoNumbers("2000", "360", "10", 800, 500).Messages[0],
            "\"2000\" pixels is an invalid Width.  800 pixels (current width) will be used.");
}

TEST(ChordVideo, OutputNameAndDefaultCodec) {
  EXPECT_EQ(VideoOutputName("/tmp/video"), "/tmp/video.avi");
  EXPECT_EQ(VideoOutputName("/tmp/Video.AVI"), "/tmp/Video.AVI");
  EXPECT_EQ(VideoOutputName("/tmp/my.avi.old"), "/tmp/my.avi.old");
  EXPECT_EQ(DefaultVideoCodec({}), -1);
  EXPECT_EQ(DefaultVideoCodec({{"ffv1", "FFV1", "", "FFmpeg"}}), -1);
  EXPECT_EQ(DefaultVideoCodec({{"a", "DIVX", "", ""}, {"b", "MJPG", "", ""}, {"c", "DIVX", "", ""}}), 2);
  EXPECT_EQ(DefaultVideoCodec({{"a", "DIVX", "", ""}, {"b", "CVSM", "", ""}}), 1);
  EXPECT_EQ(DefaultVideoCodec({{"a", "divx", "", ""}, {"b", "SDFF", "", ""}}), 1);
}

// A codec equal in all four texts to a listed one is dropped; one differing
// in any text is kept.
TEST(ChordVideo, CodecListWithoutDuplicates) {
  std::vector<vidmo::TVidmoCodec> list;
  EXPECT_TRUE(AddCodecNoDuplicates(list, {"mpeg4", "DIVX", "MPEG-4 part 2", "FFmpeg"}));
  EXPECT_FALSE(AddCodecNoDuplicates(list, {"mpeg4", "DIVX", "MPEG-4 part 2", "FFmpeg"}));
  EXPECT_TRUE(AddCodecNoDuplicates(list, {"mpeg4", "DIVX", "MPEG-4 part 2", "other"}));
  EXPECT_TRUE(AddCodecNoDuplicates(list, {"mpeg4", "divx", "MPEG-4 part 2", "FFmpeg"}));
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].Driver, "other");
}

TEST(ChordVideo, RequestPicturesPerBar) {
  // A song whose last bar is 2 still gets bars up to 4, and three more.
  EXPECT_EQ(VideoLastBar(2, 0), 4);
  EXPECT_EQ(VideoLastBar(9, 12), 12);
  const auto barMs = [](int32_t bar) { return (bar - 1) * 2000.0; };
  const auto q = VideoRequest(7, 99, 640, 360, 16, "", VideoLastBar(2, 1), barMs, 60000);
  EXPECT_EQ(q.FrameDurationMs, 62);
  ASSERT_EQ(q.Images.size(), 8u);
  EXPECT_EQ(q.Images[0].File, "0.bmp");
  EXPECT_EQ(q.Images[0].Ms, 0);
  EXPECT_EQ(q.Images[7].File, "7.bmp");
  EXPECT_EQ(q.Images[7].Ms, 14000);
  EXPECT_EQ(q.AudioFile, "Audio.WAV");
  EXPECT_EQ(q.DurationMs, 60000);
  // At most 2,000 pictures.
  EXPECT_EQ(VideoRequest(7, 99, 640, 360, 10, "", 5000, [](int32_t) { return 0.0; }, 1e9).Images.size(), 2000u);
}

TEST(ChordVideo, PicturesGoThreeBarsPastTheLastBar) {
  // However early the song ends, the pictures run to three bars past its
  // last bar (at least 4); the video maker shows them all.
  const auto barMs = [](int32_t bar) { return (bar - 1) * 2000.0; };
  for (const double endMs : {0.0, 5000.0, 8000.0, 8001.0}) {
    const auto q = VideoRequest(7, 99, 640, 360, 10, "", VideoLastBar(2, 0), barMs, endMs);
    ASSERT_EQ(q.Images.size(), 8u) << endMs;
    EXPECT_EQ(q.Images.back().File, "7.bmp") << endMs;
    EXPECT_EQ(q.Images.back().Ms, 14000) << endMs;
    EXPECT_EQ(q.DurationMs, static_cast<int64_t>(endMs));
  }
}

}  // namespace
}  // namespace vx
