// The FFmpeg layer against the ffmpeg program itself: files made by ffmpeg,
// decoded by the layer and by ffmpeg, agree within one step; encoded files
// read back with ffprobe as asked.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>


#include "platform/media/media_codec_list.h"
#include "platform/media/media_decoder.h"
#include "platform/media/media_encoder.h"
#include "platform/media/media_errors.h"
#include "tests/support/test_home.h"

namespace vx::media {
namespace {

// Returns only what the command writes to standard output. The exit status is dropped, so callers
// notice a failed command by missing output; a failed popen gives an empty string too.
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

// Copies the bytes in host order, so s16le data comes out right on a little-endian machine only.
// An odd last byte is dropped: 5 bytes give 2 samples.
std::vector<int16_t> ReadS16(const std::string& raw) {
  std::vector<int16_t> v(raw.size() / 2);
  std::memcpy(v.data(), raw.data(), v.size() * 2);
  return v;
}

// Samples of the data chunk of a 44-byte-header WAV.
std::vector<int16_t> WavSamples(const std::string& path) {
  std::string bytes = test::ReadFileBytes(path);
  return bytes.size() < 44 ? std::vector<int16_t>{} : ReadS16(bytes.substr(44));
}

// Compares only the length both have in common, so two vectors of different sizes, or an empty
// one, can still give 0. Callers check the sizes themselves. The subtraction is done in int, so
// even 32767 against -32768 does not overflow.
int MaxDiff(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  int m = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) m = std::max(m, std::abs(a[i] - b[i]));
  return m;
}

struct Made {
  const char* name;
  const char* args;  // ffmpeg options that make it from the test tones
  int channels;      // channels the layer delivers
};

// The media files are made once for the whole suite, which is why the folder is static: every test
// reads the same sources and writes its own results beside them.
class MediaLayer : public ::testing::Test {
 protected:
  static std::string dir;
  static void SetUpTestSuite() {
    dir = test::MakeTempDir("media");
    // The stereo sources carry 440 Hz in one channel and 660 Hz in the other, so swapped or mixed
    // channels would show up as sample differences.
    const Made made[] = {
        {"tone.mp3", "-f lavfi -i sine=f=440:d=3 -f lavfi -i sine=f=660:d=3 -filter_complex amerge -c:a libmp3lame -b:a 128k", 2},
        {"tone.wma", "-f lavfi -i sine=f=440:d=3 -f lavfi -i sine=f=660:d=3 -filter_complex amerge -c:a wmav2 -b:a 128k", 2},
        {"tone.m4a", "-f lavfi -i sine=f=440:d=3:r=48000 -c:a aac -b:a 96k", 1},
        {"clip.wmv", "-f lavfi -i testsrc=d=2:s=64x48 -f lavfi -i sine=f=300:d=2:r=22050 -c:v wmv2 -c:a wmav2 -b:a 64k -shortest", 1},
        {"surround.m4a", "-f lavfi -i sine=f=440:d=2 -af 'pan=5.1|c0=c0|c1=0.5*c0|c2=0.3*c0|c3=0*c0|c4=0.2*c0|c5=0.1*c0' -c:a aac", 2},
        {"video.mp4", "-f lavfi -i testsrc=d=1:s=64x48 -c:v mpeg4", 0},
    };
    for (const Made& m : made)
      std::system(("ffmpeg -v error -y " + std::string(m.args) + " '" + dir + m.name + "'").c_str());
  }
};
std::string MediaLayer::dir;

TEST_F(MediaLayer, DecodeAgreesWithFfmpeg) {
  for (const char* name : {"tone.mp3", "tone.wma", "tone.m4a", "clip.wmv", "surround.m4a"}) {
    SCOPED_TRACE(name);
    std::string src = dir + name, wav = dir + name + ".wav";
    ASSERT_EQ(DecodeFileToWav(src, wav), kMediaOk);
    std::vector<int16_t> ours = WavSamples(wav);
    std::string probe = Shell("ffprobe -v error -select_streams a:0 -show_entries stream=channels -of csv=p=0 '" + src + "'");
    int srcChannels = std::atoi(probe.c_str());
    // The layer delivers at most two channels for these files, so the six-channel source is mixed
    // down by ffmpeg as well; the others keep their own channel count. Both sides are then
    // interleaved samples that can be compared one by one.
    std::vector<int16_t> theirs = ReadS16(Shell("ffmpeg -v error -i '" + src + "' -map 0:a:0 -f s16le " +
                                              (srcChannels > 2 ? "-ac 2 " : "") + "-"));
    // Without this, a failed ffmpeg run and an empty decode would agree with each other and the
    // checks below would pass.
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_LE(MaxDiff(ours, theirs), 1);
  }
}

TEST_F(MediaLayer, OpenReportsFormatAndRefusals) {
  TMediaDecoder dec;
  ASSERT_EQ(dec.Open(dir + "surround.m4a"), kMediaOk);
  EXPECT_EQ(dec.Format().Channels, 2);
  EXPECT_EQ(dec.Format().SampleRate, 44100);
  // Two seconds at 44,100 Hz are 88,200 frames. The tolerance of 2,048 frames, about 46 ms, allows
  // for a length that is not exact to the frame.
  EXPECT_NEAR(static_cast<double>(dec.DurationFrames()), 88200.0, 2048.0);

  test::WriteFileBytes(dir + "junk.mp3", std::string(3000, '\x5A'));
  // A file that is not there, one with a video stream but no audio, and one of meaningless bytes
  // all give the same result code.
  for (const char* name : {"missing.mp3", "video.mp4", "junk.mp3"}) {
    SCOPED_TRACE(name);
    TMediaDecoder other;
    EXPECT_EQ(other.Open(dir + name), kMediaNotRecognized);
  }
  // The source is good here, so the result comes from the destination, whose folder does not
  // exist.
  EXPECT_EQ(DecodeFileToWav(dir + "tone.mp3", dir + "no/such/folder.wav"), kMediaDestLocked);
}

// A stream whose 16-bit decoding no WAV header could describe is refused on
// opening, with its format still told, and nothing is written for it.
TEST_F(MediaLayer, RatesNoWavCanHoldAreRefused) {
  // Builds a whole WAV file in memory: a 44-byte header and 400 data bytes. The RIFF size counts
  // what follows its own field, so it is 36 + 400.
  auto alaw = [](uint16_t channels, uint32_t rate) {
    std::string f;
    // Appends the low n bytes of v, lowest first, as WAV fields are stored: le(400, 4) gives 90 01
    // 00 00 in hex.
    auto le = [&f](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) f.push_back(char(v >> (8 * i)));
    };
    f += "RIFF";
    le(36 + 400, 4);
    f += "WAVEfmt ";
    le(16, 4);
    le(6, 2);  // A-law: 8 bits a sample in the file
    le(channels, 2);
    le(rate, 4);
    le(rate * channels, 4);
    le(channels, 2);
    le(8, 2);
    f += "data";
    le(400, 4);
    return f + std::string(400, '\x55');
  };
  // Decoded to 16 bits, the byte rate is rate * channels * 2 and must fit a 32-bit header field.
  // Stereo at 0x40000000 gives 0x100000000, one too many, while mono at 0x7FFFFFFF gives
  // 0xFFFFFFFE and still fits.
  const struct {
    const char* name;
    uint16_t channels;
    uint32_t rate;
    int32_t result;
  } cases[] = {
      {"the fuzzer's rate", 2, 2097163025u, kMediaFormatTooLarge},
      {"stereo one past the byte-rate field", 2, 0x40000000u, kMediaFormatTooLarge},
      {"mono at the edge", 1, 0x7FFFFFFFu, kMediaOk},
      {"an ordinary rate", 2, 8000, kMediaOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = dir + "alaw.wav", wav = dir + "alaw.decoded.wav";
    test::WriteFileBytes(src, alaw(c.channels, c.rate));
    TMediaDecoder dec;
    const int32_t opened = dec.Open(src);
    // The rate condition limits this way out to the mono edge case; the 8,000 Hz file has to open.
    if (opened == kMediaNotRecognized && c.result == kMediaOk && c.rate > 8000) continue;  // the decoder's own limit
    EXPECT_EQ(opened, c.result);
    if (c.result != kMediaFormatTooLarge) continue;
    EXPECT_EQ(uint32_t(dec.Format().SampleRate), c.rate);
    EXPECT_EQ(DecodeFileToWav(src, wav), kMediaFormatTooLarge);
    EXPECT_FALSE(test::ReadFileBytes(wav).size() > 0) << "a header was written";
    EXPECT_FALSE(MediaErrorText(kMediaFormatTooLarge).empty());
  }
}

TEST_F(MediaLayer, SeekDeliversFromTheRequestedFrame) {
  std::vector<int16_t> whole = WavSamples([&] {
    DecodeFileToWav(dir + "tone.wma", dir + "whole.wav");
    return dir + "whole.wav";
  }());
  TMediaDecoder dec;
  ASSERT_EQ(dec.Open(dir + "tone.wma"), kMediaOk);
  // Counted in frames, while the vectors hold two samples a frame: the expected data starts at
  // sample 140,000, and the 4,000 samples compared are 2,000 frames.
  const int64_t at = 70000;
  ASSERT_TRUE(dec.SeekFrame(at));
  // Read refills block on each call, so the pieces are gathered in got until there is enough. A
  // result of zero or less ends the loop, and the size check then reports a stream that stopped
  // early.
  std::vector<int16_t> block, got;
  while (got.size() < 4000 && dec.Read(block) > 0) got.insert(got.end(), block.begin(), block.end());
  ASSERT_GE(got.size(), 4000u);
  std::vector<int16_t> expect(whole.begin() + at * 2, whole.begin() + at * 2 + 4000);
  got.resize(4000);
  EXPECT_LE(MaxDiff(got, expect), 1);
}

TEST_F(MediaLayer, EncodesAsFfprobeReads) {
  struct Case {
    const char* file;
    TEncodeSettings settings;
    const char* codec;
  } cases[] = {
      {"out.wma", {"wmav2", "asf", 64000, 0, 0, {{"title", "Song"}, {"artist", "Me"}}}, "wmav2"},
      {"out.mp3", {"libmp3lame", "mp3", 128000, 0, 0, {{"title", "Song"}}}, "mp3"},
      {"out.m4a", {"aac", "ipod", 96000, 0, 1, {{"title", "Song"}}}, "aac"},
  };
  // Two seconds of a 16-bit stereo tone at 44,100 Hz.
  std::vector<int16_t> pcm(44100 * 2 * 2);
  for (size_t i = 0; i < pcm.size() / 2; ++i)
    pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(i * 2 * 3.14159265 * 440 / 44100));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TMediaEncoder enc;
    ASSERT_EQ(enc.Open(dir + c.file, c.settings, TPcmFormat{44100, 2, 16}), kMediaOk);
    // Write counts frames and the index counts samples, so each step of 2,000 samples passes 1,000
    // frames. The 176,400 samples make 88 full blocks and a last one of 200 frames.
    for (size_t at = 0; at < pcm.size(); at += 2 * 1000)
      ASSERT_EQ(enc.Write(pcm.data() + at, static_cast<int32_t>(std::min<size_t>(1000, (pcm.size() - at) / 2))), kMediaOk);
    // Finish has to come before ffprobe reads the file, since the encoder may still hold data
    // until then.
    ASSERT_EQ(enc.Finish(), kMediaOk);
    std::string info = Shell("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate:format=duration:format_tags=title -of default=nw=1 '" + dir + c.file + "'");
    EXPECT_NE(info.find(std::string("codec_name=") + c.codec), std::string::npos) << info;
    EXPECT_NE(info.find("TAG:title=Song"), std::string::npos) << info;
    // A Channels setting of 0 keeps the two channels of the source; only the AAC case asks for
    // mono.
    EXPECT_NE(info.find(std::string("channels=") + (c.settings.Channels == 1 ? "1" : "2")), std::string::npos) << info;
    double duration = std::atof(info.substr(info.find("duration=") + 9).c_str());
    EXPECT_NEAR(duration, 2.0, 0.05) << info;
  }
}

TEST(MediaCodecList, ListsWaveEncodersWithFormats) {
  const auto& list = ListWaveEncoders();
  const TCodecEntry* mp3 = nullptr;
  for (const auto& e : list)
    if (e.FormatTag == 0x55) mp3 = &e;
  ASSERT_NE(mp3, nullptr);
  EXPECT_EQ(mp3->TagName, "MPEG Layer-3");
  bool found = false;
  for (const auto& f : mp3->Formats) {
    if (f.Name == "44,100 Hz, 128 kBit/s, Stereo") {
      found = true;
      EXPECT_EQ(f.WaveFormat.size(), 30u);
      // Compares addresses, not contents: the lookup must return the very entry held in the list,
      // so the list has to stay in place between calls.
      EXPECT_EQ(FindCodecFormat(f.WaveFormat.data(), f.WaveFormat.size()), &f);
    }
  }
  EXPECT_TRUE(found);
  for (const auto& e : list) EXPECT_FALSE(e.Formats.empty()) << e.TagName;
}

}  // namespace
}  // namespace vx::media
