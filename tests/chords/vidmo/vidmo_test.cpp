// The video maker: its exchange files both ways, the frame duration of a
// frame rate, the picture of each frame, BMP pictures, and renders read back
// by the decoding layer and by ffprobe (size, rate, streams, duration, and a
// lossless frame equal to its picture); a cancel file, a missing picture and
// unreadable requests end with their error texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "chords/vidmo/vidmo_exchange.h"
#include "chords/vidmo/vidmo_run.h"
#include "platform/media/media_video.h"
#include "tests/support/test_home.h"

namespace vx::vidmo {
namespace {

// Returns what the command writes to standard output, or an empty string if it cannot be started.
// The exit status is dropped, so callers judge by the text. Bytes are appended by count, so zero
// bytes survive, which the BMP read through cat relies on.
std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Replaces the whole file. Binary mode keeps line ends exactly as given, and the temporary stream
// closes at the end of the statement, so the file is complete when the next step reads it.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A 16-bit stereo 44.1 kHz WAV of `ms` milliseconds of a quiet ramp.
void WriteWav(const std::string& path, int ms) {
  // Two channels of two bytes make four bytes a frame: 1500 ms gives 66150 frames and 264600 bytes
  // of sound behind the 44-byte header.
  const uint32_t frames = 44100u * ms / 1000, bytes = frames * 4;
  std::vector<uint8_t> f(44 + bytes, 0);
  // Values are stored low byte first whatever the byte order of the machine.
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i)); };
  auto put16 = [&](size_t at, uint16_t v) { f[at] = uint8_t(v); f[at + 1] = uint8_t(v >> 8); };
  std::memcpy(f.data(), "RIFF", 4);
  // This size leaves out the first eight bytes of the file: 44 - 8 = 36, plus the sound.
  put32(4, 36 + bytes);
  std::memcpy(f.data() + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 2);
  put32(24, 44100);
  put32(28, 44100 * 4);
  put16(32, 4);
  put16(34, 16);
  std::memcpy(f.data() + 36, "data", 4);
  put32(40, bytes);
  // Only the first sample of each frame is written, a ramp from 0 to 1990 that repeats every 200
  // frames; the second channel keeps the zeros the buffer began with.
  for (uint32_t i = 0; i < frames; ++i) put16(44 + i * 4, uint16_t((i % 200) * 10));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

// A picture of one colour with a marker square whose place tells it apart.
std::vector<uint8_t> Picture(int w, int h, uint8_t r, uint8_t g, uint8_t b, int marker) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p[(size_t(y) * w + x) * 4];
      // The white square is 5 by 5 pixels at the top, with 6 pixels from one place to the next:
      // marker 2 covers x 12 to 16. The picture must be wide enough to hold its marker.
      const bool m = x >= marker * 6 && x < marker * 6 + 5 && y < 5;
      // Bytes go blue, green, red, alpha, though the arguments come as red, green, blue. Alpha is
      // 255 throughout.
      q[0] = m ? 255 : b;
      q[1] = m ? 255 : g;
      q[2] = m ? 255 : r;
      q[3] = 255;
    }
  return p;
}

TEST(VidmoExchange, RequestAndAnswerBothWays) {
  TVidmoRequest q;
  q.Function = "MakeVideo";
  q.WindowHandle = 4242;
  q.ProcessId = 77;
  q.FrameDurationMs = 62;
  q.Width = 640;
  q.Height = 360;
  q.CodecId = "FFV1";
  q.AudioFile = "Audio.WAV";
  q.Images = {{"0.bmp", 0}, {"1.bmp", 2000}, {"2.bmp", 4000}};
  const std::string text = RequestText(q);
  // The 29 characters run up to and including the carriage return, so the handle must be the first
  // line and end in CR.
  EXPECT_EQ(text.substr(0, 29), "SendMessageWindowHandle=4242\r");
  // One search over several lines also fixes their order and their CR LF ends.
  EXPECT_NE(text.find("FrameDurationInMS=62\r\nVideoWidth=640\r\nVideoHeight=360\r\nCodecID=FFV1\r\nAudioFile=Audio.WAV\r\n"
                      "Image=0.bmp,0\r\nImage=1.bmp,2000\r\n"),
            std::string::npos);
  TVidmoRequest back;
  std::string error;
  ASSERT_TRUE(ParseRequest(text, back, error)) << error;
  EXPECT_EQ(back.WindowHandle, 4242u);
  EXPECT_EQ(back.ProcessId, 77);
  EXPECT_EQ(back.Images.size(), 3u);
  EXPECT_EQ(back.Images[2].Ms, 4000);
  // "Auto" writes no CodecID line.
  q.CodecId.clear();
  EXPECT_EQ(RequestText(q).find("CodecID"), std::string::npos);

  TVidmoResult r;
  r.Success = 1;
  r.Function = "CodecList";
  r.Codecs = {{"mpeg4", "DIVX", "MPEG-4", "FFmpeg"}, {"ffv1", "FFV1", "lossless", "FFmpeg"}};
  const TVidmoResult rb = ParseResult(ResultText(r));
  EXPECT_EQ(rb.Success, 1);
  EXPECT_EQ(rb.Codecs, r.Codecs);
  // A later line of the same key wins; numbers that do not read are 0.
  const TVidmoResult odd = ParseResult("Success=1\nSuccess=x\nErrorString=a=b\n");
  // The second Success line replaces the 1, and "x" reads as 0.
  EXPECT_EQ(odd.Success, 0);
  // A line is split at its first equals sign only, so the value may hold more of them. These lines
  // end in a bare LF, which must be read as well as CR LF.
  EXPECT_EQ(odd.ErrorString, "a=b");
}

TEST(VidmoExchange, RequestsThatDoNotRead) {
  // Each text has one fault: a negative or zero size, a duration that is no number, a picture
  // without its time, file names that carry a path, and a window handle too large for 32 bits.
  const char* bad[] = {
      "Function=MakeVideo\nVideoWidth=-640\n",
      "Function=MakeVideo\nVideoHeight=0\n",
      "Function=MakeVideo\nFrameDurationInMS=abc\n",
      "Function=MakeVideo\nImage=0.bmp\n",
      "Function=MakeVideo\nImage=../../etc/passwd,0\n",
      "Function=MakeVideo\nAudioFile=/tmp/x.wav\n",
      "SendMessageWindowHandle=99999999999\n",
  };
  for (const char* text : bad) {
    TVidmoRequest q;
    std::string error;
    EXPECT_FALSE(ParseRequest(text, q, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(VidmoExchange, FrameDurationAndThePictureOfEachFrame) {
  const struct {
    double fps;
    int32_t ms;
  } rates[] = {{16, 62}, {10, 100}, {3, 333}, {30, 33}, {25, 40}, {8, 125}, {0, 0}, {-5, 0}};
  // The duration is 1000 / fps with the fraction cut off: 16 gives 62.5 and so 62, 3 gives 333. A
  // rate of zero or below gives 0 instead of a division.
  for (const auto& r : rates) EXPECT_EQ(FrameDurationForFps(r.fps), r.ms) << r.fps;
  const std::vector<TVidmoImage> images = {{"0.bmp", 0}, {"1.bmp", 2000}, {"2.bmp", 2049}, {"3.bmp", 4000}};
  EXPECT_EQ(ImageForFrame(images, 0, 100), 0);
  EXPECT_EQ(ImageForFrame(images, 19, 100), 0);
  // With 100 ms a frame, frame 20 starts at 2000 ms; pictures 1 and 2 at 2000 and 2049 both belong
  // to it, so picture 1 is never shown.
  EXPECT_EQ(ImageForFrame(images, 20, 100), 2);  // two bars in one frame: the later shows
  EXPECT_EQ(ImageForFrame(images, 39, 100), 2);
  EXPECT_EQ(ImageForFrame(images, 40, 100), 3);
  // Frame 2 starts at 200 ms, before the first picture at 500 ms, so there is no picture to show
  // yet.
  EXPECT_EQ(ImageForFrame({{"late.bmp", 500}}, 2, 100), -1);
}

TEST(VidmoExchange, BmpPicturesBothWays) {
  const std::string dir = test::MakeTempDir("vidmo_bmp");
  const std::vector<uint8_t> p = Picture(13, 7, 10, 20, 30, 1);  // a width whose rows need padding
  ASSERT_TRUE(WriteBmp(dir + "p.bmp", 13, 7, p.data()));
  int32_t w = 0, h = 0;
  std::vector<uint8_t> back;
  std::string error;
  ASSERT_TRUE(ReadBmp(dir + "p.bmp", w, h, back, error)) << error;
  EXPECT_EQ(w, 13);
  EXPECT_EQ(h, 7);
  // The whole buffer must match, alpha included. The marker lies in the top rows only, so rows
  // read back in the wrong order would fail here.
  EXPECT_EQ(back, p);
  // Cut short and not a picture.
  std::string bytes = Shell("cat '" + dir + "p.bmp'");
  WriteText(dir + "cut.bmp", bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(ReadBmp(dir + "cut.bmp", w, h, back, error));
  // Starts with the two letters of a BMP but has no usable header after them.
  WriteText(dir + "text.bmp", "BM but nothing else");
  EXPECT_FALSE(ReadBmp(dir + "text.bmp", w, h, back, error));
  EXPECT_FALSE(ReadBmp(dir + "none.bmp", w, h, back, error));
}

// Puts three pictures and a sound file into a fresh folder and keeps a valid request in memory. A
// test changes the request, or the files, and calls Run, which writes the request out and renders
// it.
class VidmoRender : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test::MakeTempDir("vidmo_run");
    std::filesystem::create_directories(folder + kImagesFolder);
    const uint8_t colours[3][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}};
    for (int i = 0; i < 3; ++i) {
      // Colour and marker both differ from picture to picture, so a frame showing the wrong one
      // cannot compare equal.
      pictures.push_back(Picture(64, 48, colours[i][0], colours[i][1], colours[i][2], i));
      ASSERT_TRUE(WriteBmp(folder + kImagesFolder + std::to_string(i) + ".bmp", 64, 48, pictures.back().data()));
    }
    WriteWav(folder + kImagesFolder + "Audio.WAV", 1500);
    request.Function = "MakeVideo";
    request.FrameDurationMs = 100;
    request.Width = 64;
    request.Height = 48;
    request.CodecId = "FFV1";
    request.AudioFile = "Audio.WAV";
    // At 100 ms a frame the pictures begin at frames 0, 5 and 10, and the 1.5 s of sound last 15
    // frames.
    request.Images = {{"0.bmp", 0}, {"1.bmp", 500}, {"2.bmp", 1000}};
  }
  // The input file is written anew from the current request on each call. Progress values are
  // appended, so they add up over several runs within one test.
  TVidmoResult Run() {
    WriteText(folder + kInputFile, RequestText(request));
    return RunVidmo(folder, [this](int32_t p) { progress.push_back(p); });
  }
  std::string folder;
  TVidmoRequest request;
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<int32_t> progress;
};

TEST_F(VidmoRender, LosslessFramesEqualTheirPicturesAndFfprobeAgrees) {
  const TVidmoResult r = Run();
  ASSERT_EQ(r.Success, 1) << r.ErrorString;
  ASSERT_TRUE(std::filesystem::exists(r.OutputVideoName));
  // The answer left in the folder must name the same video as the returned result.
  EXPECT_EQ(ParseResult(Shell("cat '" + folder + kOutputFile + "'")).OutputVideoName, r.OutputVideoName);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);

  media::TVideoDecoder d;
  ASSERT_EQ(d.Open(r.OutputVideoName), 0) << d.LastError();
  EXPECT_EQ(d.Info().Width, 64);
  EXPECT_NEAR(d.Info().FrameRate, 10, 1e-6);
  EXPECT_TRUE(d.Info().HasAudio);
  for (int i = 0; i < 3; ++i) {
    // The pictures start half a second apart, so seeking to 0, 0.5 and 1.0 lands on the first
    // frame of each.
    ASSERT_TRUE(d.Seek(i * 0.5));
    media::TVideoFrame f;
    ASSERT_TRUE(d.ReadFrame(f));
    // An exact match is possible because the fixture asks for FFV1, a lossless codec.
    EXPECT_EQ(f.Pixels, pictures[static_cast<size_t>(i)]) << "bar " << i;
  }
  // Without ffprobe the test ends here and passes on what the decoder has shown.
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) return;
  const std::string probe = Shell("ffprobe -v error -show_entries stream=codec_type,width,height,r_frame_rate "
                                  "-show_entries format=duration -of default=nw=1 '" + r.OutputVideoName + "'");
  EXPECT_NE(probe.find("codec_type=video"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=64"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=10/1"), std::string::npos) << probe;
  const size_t at = probe.find("duration=");
  // This must stop the test: npos + 9 would wrap round to 8 and a number would be read from the
  // wrong place. The 9 is the length of "duration=".
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(probe.substr(at + 9)), 1.5, 0.1) << probe;
}

TEST_F(VidmoRender, APictureAfterTheSoundStretchesTheVideo) {
  // The last picture comes a second after the 1.5 s sound track ends: the
  // video goes on, in silence, until that picture has been shown.
  request.Images.back().Ms = 2500;
  const TVidmoResult r = Run();
  ASSERT_EQ(r.Success, 1) << r.ErrorString;
  media::TVideoDecoder d;
  ASSERT_EQ(d.Open(r.OutputVideoName), 0) << d.LastError();
  media::TVideoFrame f;
  // 2.5 s is where the moved picture starts, a second beyond the end of the sound.
  ASSERT_TRUE(d.Seek(2.5) && d.ReadFrame(f));
  EXPECT_EQ(f.Pixels, pictures[2]);
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) return;
  const std::string probe = Shell("ffprobe -v error -show_entries format=duration -of default=nw=1 '" +
                                  r.OutputVideoName + "'");
  const size_t at = probe.find("duration=");
  ASSERT_NE(at, std::string::npos) << probe;
  // The last picture starts at 2500 ms and is shown for one frame of 100 ms, which makes 2.6 s.
  EXPECT_NEAR(std::stod(probe.substr(at + 9)), 2.6, 0.1) << probe;
}

TEST_F(VidmoRender, EveryCodecOfTheListWrites) {
  const std::vector<TVidmoCodec> codecs = AvailableCodecs();
  ASSERT_FALSE(codecs.empty());
  for (const TVidmoCodec& c : codecs) {
    SCOPED_TRACE(c.Handle);
    EXPECT_EQ(c.Driver, "FFmpeg");
    // The codec is the only change between passes; each handle from the list must work as a
    // request's CodecID.
    request.CodecId = c.Handle;
    const TVidmoResult r = Run();
    ASSERT_EQ(r.Success, 1) << r.ErrorString;
    media::TVideoDecoder d;
    ASSERT_EQ(d.Open(r.OutputVideoName), 0);
    media::TVideoFrame f;
    ASSERT_TRUE(d.Seek(0.5) && d.ReadFrame(f));
    // Lossy codecs keep the colour of the picture closely.
    const uint8_t* centre = &f.Pixels[(size_t(24) * 64 + 32) * 4];
    // At 0.5 s the green picture shows, and the pixel at x 32, y 24 lies clear of its marker. Byte
    // 1 is green, made with 200, and byte 2 red, made with 30.
    EXPECT_NEAR(centre[1], 200, 12);
    EXPECT_NEAR(centre[2], 30, 12);
  }
  // The codec list answer holds them.
  WriteText(folder + kInputFile, "Function=CodecList\r\nCodecValidation=1\r\n");
  // This request goes around Run, which would write the MakeVideo request over it. No progress
  // callback is given, and none is required.
  const TVidmoResult list = RunVidmo(folder, nullptr);
  EXPECT_EQ(list.Success, 1);
  EXPECT_EQ(list.Codecs, codecs);
}

TEST_F(VidmoRender, FailuresEndWithTheirTexts) {
  // A cancel file stops the render and leaves no video.
  WriteText(folder + kCancelFile, "cancel\r\n");
  TVidmoResult r = Run();
  EXPECT_EQ(r.Success, 0);
  EXPECT_EQ(r.ErrorString, "Cancelled by user");
  EXPECT_FALSE(std::filesystem::exists(folder + kVideoFile));
  // The cancel file must go, or the runs below would end with its text instead of their own.
  std::filesystem::remove(folder + kCancelFile);

  request.Images.push_back({"9.bmp", 1200});
  EXPECT_EQ(Run().ErrorString, kErrorTexts[kNoImageFile]);
  // Each fault is taken back before the next is made, so that each error has a single cause.
  request.Images.pop_back();
  request.AudioFile = "none.wav";
  EXPECT_EQ(Run().ErrorString, kErrorTexts[kNoAudioFile]);
  request.AudioFile = "Audio.WAV";
  request.CodecId = "XVID";  // not offered here
  EXPECT_EQ(Run().ErrorString, kErrorTexts[kCannotCreateStream]);
  // Written directly, since Run would replace it with the stored request.
  WriteText(folder + kInputFile, "Function=Dance\r\n");
  EXPECT_EQ(RunVidmo(folder, nullptr).ErrorString, kErrorTexts[kUnknownFunction]);
  // RunVidmo is called directly again here, because Run would create the input file that has to be
  // absent.
  std::filesystem::remove(folder + kInputFile);
  EXPECT_EQ(RunVidmo(folder, nullptr).ErrorString, kErrorTexts[kNoInputFile]);
  // A picture that is no BMP.
  WriteText(folder + kImagesFolder + "1.bmp", "not a picture");
  request.CodecId = "FFV1";
  // The codec is valid again, so the text must come from the picture: a file that exists but
  // cannot be read has another error than one that is absent.
  EXPECT_EQ(Run().ErrorString, kErrorTexts[kImageNotLoaded]);
}

}  // namespace
}  // namespace vx::vidmo
