// Video pictures through the FFmpeg layer against the ffmpeg program: the
// header gives size, rate and duration; a seek lands on the frame ffmpeg
// shows at that time, in any container the program opens; frames follow in
// order; files without pictures and damaged files say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/media/media_errors.h"
#include "platform/media/media_video.h"
#include "tests/support/test_home.h"

namespace vx::media {
namespace {

std::string RunQuiet(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// ffmpeg's frame at `seconds` as raw BGRA bytes.
std::string FfmpegBgra(const std::string& video, double seconds) {
  return RunQuiet("ffmpeg -loglevel error -ss " + std::to_string(seconds) + " -i '" + video +
                  "' -frames:v 1 -f rawvideo -pix_fmt bgra - 2>/dev/null");
}

double MeanDiff(const std::vector<uint8_t>& ours, const std::string& theirs) {
  if (ours.size() != theirs.size() || ours.empty()) return 1e9;
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (i % 4 == 3) continue;  // alpha
    sum += std::abs(int(ours[i]) - int(static_cast<uint8_t>(theirs[i])));
    ++n;
  }
  return sum / n;
}

class VideoDecoding : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    dir = test::MakeTempDir("media_video");
  }
  std::string Make(const std::string& name, const std::string& options) {
    const std::string path = dir + name;
    RunQuiet("ffmpeg -loglevel error -y -f lavfi -i testsrc2=s=160x120:r=25:d=6 -f lavfi -i sine=f=440:d=6 -shortest " +
             options + " '" + path + "' 2>&1");
    return path;
  }
  std::string dir;
};

TEST_F(VideoDecoding, SeeksLandOnTheFrameFfmpegShowsInEveryContainer) {
  struct Case {
    const char* name;
    const char* options;
  } cases[] = {
      {"t.mp4", ""},
      {"t.avi", "-c:v mpeg4 -q:v 2"},
      {"t.mkv", "-c:v ffv1"},
      {"t.wmv", "-c:v wmv2 -q:v 2 -c:a wmav2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Make(c.name, c.options);
    TVideoDecoder d;
    ASSERT_EQ(d.Open(file), kMediaOk) << d.LastError();
    EXPECT_EQ(d.Info().Width, 160);
    EXPECT_EQ(d.Info().Height, 120);
    EXPECT_NEAR(d.Info().FrameRate, 25, 0.01);
    EXPECT_NEAR(d.Info().DurationSec, 6, 0.1);
    EXPECT_TRUE(d.Info().HasAudio);
    for (double t : {0.0, 2.0, 3.52, 5.0, 1.0}) {  // forward and back
      ASSERT_TRUE(d.Seek(t)) << t;
      TVideoFrame f;
      ASSERT_TRUE(d.ReadFrame(f)) << t << ": " << d.LastError();
      EXPECT_NEAR(f.Pts, t, 1e-3) << t;
      // The frame ffmpeg shows at t. In ASF (.wmv) ffmpeg's own seek lands
      // within a frame of it (its timestamps are whole milliseconds with a
      // preroll), so there a neighbour may match instead.
      const double here = MeanDiff(f.Pixels, FfmpegBgra(file, t));
      if (std::string(c.name) != "t.wmv") {
        EXPECT_LT(here, 3.0) << t;
      } else {
        const double next = MeanDiff(f.Pixels, FfmpegBgra(file, t + 0.04));
        const double prev = t > 0 ? MeanDiff(f.Pixels, FfmpegBgra(file, t - 0.04)) : here;
        EXPECT_LT(std::min({here, next, prev}), 3.0) << t;
      }
    }
    // Between two frames: the earlier one shows.
    ASSERT_TRUE(d.Seek(2.03));
    TVideoFrame f;
    ASSERT_TRUE(d.ReadFrame(f));
    EXPECT_NEAR(f.Pts, 2.0, 1e-3);
    // Frames follow one another at the frame rate; scaled on request.
    TVideoFrame g;
    ASSERT_TRUE(d.ReadFrame(g, 80, 60));
    EXPECT_NEAR(g.Pts, 2.04, 1e-3);
    EXPECT_EQ(g.Width, 80);
    EXPECT_EQ(g.Pixels.size(), 80u * 60 * 4);
  }
}

TEST_F(VideoDecoding, TheStreamEndsAfterItsLastFrame) {
  const std::string file = Make("end.mp4", "");
  TVideoDecoder d;
  ASSERT_EQ(d.Open(file), kMediaOk);
  ASSERT_TRUE(d.Seek(5.9));
  TVideoFrame f;
  int frames = 0;
  while (d.ReadFrame(f)) ++frames;
  EXPECT_GE(frames, 1);
  EXPECT_LE(frames, 3);
  EXPECT_NEAR(f.Pts, 5.96, 1e-3);
}

TEST_F(VideoDecoding, SoundOnlyMissingAndDamagedFiles) {
  const std::string sound = dir + "tone.m4a";
  RunQuiet("ffmpeg -loglevel error -y -f lavfi -i sine=f=440:d=1 '" + sound + "' 2>&1");
  TVideoDecoder a;
  ASSERT_EQ(a.Open(sound), kMediaOk);
  EXPECT_EQ(a.Info().Width, 0);  // no picture
  EXPECT_TRUE(a.Info().HasAudio);
  TVideoFrame f;
  EXPECT_FALSE(a.ReadFrame(f));
  EXPECT_FALSE(a.Seek(0.5));

  TVideoDecoder missing;
  EXPECT_EQ(missing.Open(dir + "none.mp4"), kMediaNotRecognized);
  EXPECT_FALSE(missing.LastError().empty());

  const std::string junk = dir + "junk.mp4";
  FILE* j = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(j, nullptr);
  std::fputs("no video in here, only words", j);
  std::fclose(j);
  TVideoDecoder bad;
  EXPECT_EQ(bad.Open(junk), kMediaNotRecognized);
  EXPECT_FALSE(bad.LastError().empty());

  // A video cut short: what was whole decodes, then the stream ends.
  const std::string whole = Make("whole.mkv", "-c:v ffv1");
  std::string bytes = RunQuiet("cat '" + whole + "'");
  const std::string cut = dir + "cut.mkv";
  FILE* c = std::fopen(cut.c_str(), "wb");
  ASSERT_NE(c, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size() / 3, c);
  std::fclose(c);
  TVideoDecoder part;
  ASSERT_EQ(part.Open(cut), kMediaOk);
  int frames = 0;
  while (part.ReadFrame(f) && frames < 1000) ++frames;
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, 150);
}

}  // namespace
}  // namespace vx::media
