/*
 * Runs the converter engine end to end through text requests and checks what it leaves on disk and
 * what it reports. Most tests write source files into a temporary folder, pass a request to
 * RunRequest, then compare output bytes, .ovu overview files, the reply text and the message
 * boxes. The sample readers here assume a 46-byte header followed by mono data. ReplyText reflects
 * the latest run, so it has to be read before the next request, and a MessageCatcher has to exist
 * before the run whose boxes it collects. Two tests bypass requests: one drives TOvuWriter
 * directly, the other the batch settings record.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <limits>

#include "audio/converter/converter_messages.h"
#include "tests/audio/converter/converter_fixture.h"

namespace vx::conv {
namespace {

using test::MessageCatcher;

// Builds a request of CRLF-ended key=value lines for one item; per-item keys carry the item
// number, as in "Input=1=path". The extra text is appended as it stands, so each line in it must
// bring its own "\r\n".
std::string SingleInputRequest(int tool, const std::string& in, const std::string& out, int rate, int bits,
                    const std::string& extra = std::string()) {
  return "Tool=" + std::to_string(tool) + "\r\nNumberOfInputFiles=1\r\nInput=1=" + in + "\r\nOutput=1=" + out +
         "\r\nSongSamplingRate=" + std::to_string(rate) + "\r\nSongBitResolution=" + std::to_string(bits) + "\r\n" +
         extra;
}

// The converter's own header: RIFF size = length - 8, data size = length - 46.
void ExpectWaveSizesFixed(const std::string& path) {
  const std::string bytes = test::ReadFileBytes(path);
  // The length has to be checked first: a shorter file would make the unsigned size - 46 below
  // wrap round and the read at offset 42 run past the end. ASSERT leaves only this helper; the
  // calling test goes on.
  ASSERT_GE(bytes.size(), 46u);
  EXPECT_EQ(LE32At(bytes, 4), bytes.size() - 8) << path;
  EXPECT_EQ(LE32At(bytes, 42), bytes.size() - 46) << path;
}

// Reads a little-endian sample of a mono file by its index. Each byte goes through uint8_t so that
// a negative char does not smear its sign over the other byte, and the int16_t cast then brings
// back the sample's own sign. There is no bounds check; the caller must know the file is long
// enough.
int32_t Sample16(const std::string& bytes, size_t index) {
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[46 + 2 * index]) |
                              (static_cast<uint8_t>(bytes[46 + 2 * index + 1]) << 8));
}

int32_t Sample24(const std::string& bytes, size_t index) {
  const size_t at = 46 + 3 * index;
  int32_t v = static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8) |
              (static_cast<uint8_t>(bytes[at + 2]) << 16);
  // Moves bit 23 into the sign position and back, which extends the sign: bytes 00 00 80 give
  // 0x800000 and come out as -8388608.
  return (v << 8) >> 8;
}

TEST(Tool1, SplitsChannelsIntoNumberedMonoFilesWithOverviews) {
  const std::string dir = test::MakeTempDir("tool1");
  const auto samples = Sine(2, 44100, 44100, 441, 0.5);
  MakeWavFile(dir + "in.wav", 2, 44100, 16, samples);
  ASSERT_TRUE(RunRequest(SingleInputRequest(1, dir + "in.wav", dir + "T5.WAV", 44100, 24)));
  // The first channel keeps the requested name as written; the second gets the number plus one and
  // a lower-case extension.
  for (const char* name : {"T5.WAV", "T6.wav"}) {
    SCOPED_TRACE(name);
    const std::string out = dir + name;
    ExpectWaveSizesFixed(out);
    if (test::HaveSox()) {
      EXPECT_EQ(test::Soxi("-r", out), 44100);
      EXPECT_EQ(test::Soxi("-c", out), 1);
      EXPECT_EQ(test::Soxi("-b", out), 24);
      EXPECT_EQ(test::Soxi("-s", out), 44100);
    }
  }
  // One byte for each group of 256 samples, rounded up: 44100 samples are 172 full groups and a
  // rest of 68, so 173 bytes.
  EXPECT_EQ(FileSizeForTest(dir + "T5.ovu"), (44100 + 255) / 256);
  EXPECT_EQ(FileSizeForTest(dir + "T6.ovu"), (44100 + 255) / 256);
  // Left in T5, right in T6, widened to 24 bits.
  const std::string left = test::ReadFileBytes(dir + "T5.WAV");
  const std::string right = test::ReadFileBytes(dir + "T6.wav");
  // Frame 44099 is the last one, so samples lost or shifted at the end of the file would show here
  // too.
  for (size_t f : {1u, 50u, 1000u, 44099u}) {
    // The source holds 16-bit values, so widening to 24 bits must be an exact multiplication by
    // 256, with no dither or rounding. Interleaved stereo puts the left sample of frame f at 2 * f
    // and the right one just after it.
    EXPECT_EQ(Sample24(left, f), static_cast<int32_t>(std::lround(samples[2 * f] * 32767.0)) * 256);
    EXPECT_EQ(Sample24(right, f), static_cast<int32_t>(std::lround(samples[2 * f + 1] * 32767.0)) * 256);
  }
  // A peak of one half gives overview bytes of about 128.
  const std::string ovu = test::ReadFileBytes(dir + "T5.ovu");
  // At 441 Hz a period is 100 samples, so every full group of 256 contains a whole period and its
  // peak: 0.5 x 255 = 127.5, which may round or quantise to either side.
  EXPECT_NEAR(static_cast<uint8_t>(ovu[10]), 128, 1);
  EXPECT_EQ(ReplyText(), "Success=TRUE\r\nCompressionCODEC=\r\n\r\n; the end!\r\n");
}

// Each overview byte is the peak of 256 samples, min(1, |x|) x 255 rounded,
// a NaN counting as full scale; groups run on across calls of any length.
TEST(Overview, PeakOfEachGroupOf256AcrossCalls) {
  const std::string dir = test::MakeTempDir("ovu");
  std::vector<float> samples;
  // 1892 samples make seven full groups and a last one of 100. The amplitude grows by 0.1 from
  // group to group, so a peak put in the wrong group changes the result.
  for (int i = 0; i < 256 * 7 + 100; ++i)
    samples.push_back(static_cast<float>(std::sin(i * 0.37) * (0.05 + 0.1 * (i / 256))));
  // Without this NaN group 0 would peak at about 0.05, a byte near 13, so the 255 expected for it
  // can come only from the NaN.
  samples[100] = std::nanf("");                         // group 0
  // Index 511 is the last of its group; a boundary off by one would move this peak into group 2.
  samples[256 + 255] = -std::numeric_limits<float>::infinity();  // last sample of group 1
  samples[512 + 17] = 3.5f;                             // group 2, beyond full scale
  samples[768 + 250] = -0.999f;                         // group 3, negative peak
  // Negative zero must add nothing to the peak of group 4.
  samples[1024 + 1] = -0.0f;
  std::vector<int> expect;
  for (size_t g = 0; g < samples.size(); g += 256) {
    double peak = 0;
    for (size_t i = g; i < std::min(samples.size(), g + 256); ++i) {
      const double v = std::isnan(samples[i]) ? 1.0 : std::min(1.0, std::fabs(static_cast<double>(samples[i])));
      peak = std::max(peak, v);
    }
    expect.push_back(static_cast<int>(std::nearbyint(peak * 255.0)));
  }
  TOvuWriter ovu;
  ASSERT_TRUE(ovu.Create(dir + "a.ovu"));
  size_t at = 0;
  // The lengths add up to exactly 1892 and cut the groups at awkward places. The first three calls
  // stop at 254, two samples short of the end of group 0; the 517 that follow finish it, cover
  // groups 1 and 2 and begin group 3.
  for (int len : {1, 3, 250, 517, 2, 255, 256, 7, 601}) {
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(len), samples.size() - at));
    ovu.DoOVU(samples.data() + at, n);
    at += static_cast<size_t>(n);
  }
  ASSERT_EQ(at, samples.size());
  // The data ends inside a group, 100 samples into the eighth, and the expected list has a byte
  // for it. The file is read back only after both Finish and Commit.
  ASSERT_TRUE(ovu.Finish());
  ASSERT_TRUE(ovu.File.Commit());
  const std::string bytes = test::ReadFileBytes(dir + "a.ovu");
  std::vector<int> got(bytes.begin(), bytes.end());
  // Where char is signed a byte of 255 arrives as -1; the mask brings it back to 0..255.
  for (int& v : got) v &= 0xFF;
  EXPECT_EQ(got, expect);
  // These check the expected values themselves, so that the special samples are known to reach
  // full scale. For group 3 that is 0.999 x 255 = 254.7, rounded to 255.
  EXPECT_EQ(expect[0], 255);
  EXPECT_EQ(expect[1], 255);
  EXPECT_EQ(expect[2], 255);
  EXPECT_EQ(expect[3], 255);
}

// 16-bit samples at the song's rate and width come out exactly as they went
// in, over several blocks and the extremes, with the overview that the way
// through float gives (a 24-bit target takes that way; the overview does not
// depend on the target).
TEST(Tool1, SixteenBitSamplesKeptExactlyWithTheSameOverview) {
  const std::string dir = test::MakeTempDir("same16");
  // 20011 frames are 78 full groups of 256 and a rest of 43, so the overview also ends on a
  // partial group.
  const int frames = 20011;
  std::vector<int16_t> left, right;
  std::string data;
  for (int f = 0; f < frames; ++f) {
    // The remainder stays within 0..65535, so the sum always fits 16 bits. The ramp starts at
    // -32768 and wraps: at frame 20 the product 65540 leaves 4, giving -32764.
    left.push_back(static_cast<int16_t>(-32768 + (f * 3277) % 65536));
    // Each group of 256 its own peak, negative in every other group, and both extremes.
    const int g = f / 256, v = (f * 37) % (1000 + (g * 1777) % 31000);
    // The modulus stays below 32000, so v and -v both fit 16 bits. The two extremes fall in groups
    // 19 and 27, where -32768 tests the one value whose magnitude has no positive 16-bit
    // counterpart.
    right.push_back(f == 5000 ? -32768 : f == 7000 ? 32767 : static_cast<int16_t>(g % 2 ? -v : v));
    test::AppendLE(data, static_cast<uint16_t>(left.back()), 2);
    test::AppendLE(data, static_cast<uint16_t>(right.back()), 2);
  }
  test::WriteFileBytes(dir + "in.wav", test::RiffWave(test::RiffChunk("fmt ", test::FormatPayload(1, 2, 44100, 16)) +
                                                      test::RiffChunk("data", data)));
  // The first 18000 bytes of the interleaved stereo data are reused as 9000 mono samples,
  // alternating left and right values.
  std::string monoData = data.substr(0, 2 * 9000);
  test::WriteFileBytes(dir + "mono.wav", test::RiffWave(test::RiffChunk("fmt ", test::FormatPayload(1, 1, 44100, 16)) +
                                                        test::RiffChunk("data", monoData)));
  // Each source is converted twice, to 16 bits (T, M) and to 24 bits (U, N). The 16-bit outputs
  // are compared with the source samples, and the overviews of each pair with one another.
  ASSERT_TRUE(RunRequest(SingleInputRequest(1, dir + "in.wav", dir + "T5.WAV", 44100, 16)));
  ASSERT_TRUE(RunRequest(SingleInputRequest(1, dir + "in.wav", dir + "U5.WAV", 44100, 24)));
  ASSERT_TRUE(RunRequest(SingleInputRequest(1, dir + "mono.wav", dir + "M5.WAV", 44100, 16)));
  ASSERT_TRUE(RunRequest(SingleInputRequest(1, dir + "mono.wav", dir + "N5.WAV", 44100, 24)));
  auto samples = [](const std::string& bytes) {
    std::vector<int16_t> v;
    // The condition asks for both bytes of a sample, so the loop stops before an incomplete one.
    for (size_t i = 0; 46 + 2 * i + 1 < bytes.size(); ++i) v.push_back(static_cast<int16_t>(Sample16(bytes, i)));
    return v;
  };
  const std::string t5 = test::ReadFileBytes(dir + "T5.WAV"), t6 = test::ReadFileBytes(dir + "T6.wav");
  EXPECT_EQ(samples(t5), left);
  EXPECT_EQ(samples(t6), right);
  EXPECT_EQ(test::ReadFileBytes(dir + "M5.WAV").substr(46), monoData);
  EXPECT_EQ(test::ReadFileBytes(dir + "T5.ovu"), test::ReadFileBytes(dir + "U5.ovu"));
  EXPECT_EQ(test::ReadFileBytes(dir + "T6.ovu"), test::ReadFileBytes(dir + "U6.ovu"));
  EXPECT_EQ(test::ReadFileBytes(dir + "M5.ovu"), test::ReadFileBytes(dir + "N5.ovu"));
  EXPECT_EQ(FileSizeForTest(dir + "T6.ovu"), (frames + 255) / 256);
  // The header must describe one channel only: 2 x 20011 = 40022 data bytes, mono, 44100 Hz, 2
  // bytes a sample.
  EXPECT_EQ(t5.substr(0, 46), MakeWAVHeader(2 * frames, 1, 44100, 2));
}

TEST(Tool1, NameWithoutDigitsGetsNumberOne) {
  const std::string dir = test::MakeTempDir("mix");
  MakeWavFile(dir + "in.wav", 2, 22050, 16, Sine(2, 1000, 22050, 300, 0.3));
  ASSERT_TRUE(RunRequest(SingleInputRequest(1, dir + "in.wav", dir + "MIX.WAV", 22050, 16)));
  // With no number in the name to count up from, the first channel keeps MIX.WAV and the second
  // has 1 added before its extension.
  EXPECT_TRUE(FileExistsForTest(dir + "MIX.WAV"));
  EXPECT_TRUE(FileExistsForTest(dir + "MIX1.wav"));
  EXPECT_TRUE(FileExistsForTest(dir + "MIX1.ovu"));
}

TEST(Tool2, MixesAllChannelsIntoOneMonoFile) {
  const std::string dir = test::MakeTempDir("tool2");
  const auto samples = Sine(2, 2000, 44100, 500, 0.4);
  MakeWavFile(dir + "in.wav", 2, 44100, 16, samples);
  ASSERT_TRUE(RunRequest(SingleInputRequest(2, dir + "in.wav", dir + "M.wav", 44100, 16)));
  // A second numbered file would mean that the channels had been split as tool 1 does.
  EXPECT_FALSE(FileExistsForTest(dir + "M1.wav"));
  const std::string out = test::ReadFileBytes(dir + "M.wav");
  ASSERT_EQ(out.size(), 46u + 2000 * 2);
  for (size_t f : {3u, 77u, 1999u}) {
    // The source was stored by scaling with 32767 but is read back as value / 32768, so the
    // expected mix repeats both steps. The mix is the mean of the channels, not their sum, and may
    // be off by one 16-bit step through rounding.
    const double l = std::lround(samples[2 * f] * 32767.0) / 32768.0;
    const double r = std::lround(samples[2 * f + 1] * 32767.0) / 32768.0;
    EXPECT_NEAR(Sample16(out, f), (l + r) / 2 * 32768.0, 1.0);
  }
}

// Tool numbers below 1 take the path of tools 1 and 2: a mono source
// converts, a source of more channels (neither split nor mixed) is refused.
TEST(Tools, ToolBelowOneConvertsMonoSourcesOnly) {
  const std::string dir = test::MakeTempDir("tool0");
  MakeWavFile(dir + "mono.wav", 1, 44100, 16, Sine(1, 1000, 44100, 500, 0.4));
  MakeWavFile(dir + "stereo.wav", 2, 44100, 16, Sine(2, 1000, 44100, 500, 0.4));
  ASSERT_TRUE(RunRequest(SingleInputRequest(0, dir + "mono.wav", dir + "A.wav", 44100, 16)));
  EXPECT_EQ(test::ReadFileBytes(dir + "A.wav").size(), 46u + 1000 * 2);
  EXPECT_EQ(ReplyText(), "Success=TRUE\r\nCompressionCODEC=\r\n\r\n; the end!\r\n");
  // Created only now, since the first run is expected to succeed; it has to be alive while the
  // refused request runs.
  MessageCatcher catcher;
  EXPECT_FALSE(RunRequest(SingleInputRequest(-1, dir + "stereo.wav", dir + "B.wav", 44100, 16)));
  EXPECT_FALSE(FileExistsForTest(dir + "B.wav"));
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(ReplyText().rfind("Success=FALSE", 0), 0u);
  EXPECT_EQ(MessageCatcher::Texts(), std::vector<std::string>{"Sorry, cannot convert the file " + dir + "stereo.wav"});
}

TEST(Tool2, StartAndEndFramesChooseTheRange) {
  const std::string dir = test::MakeTempDir("range");
  std::vector<double> ramp;
  // Scaled so that frame i is stored as the 16-bit value i; a sample in the output then tells
  // which source frame it came from.
  for (int i = 0; i < 1000; ++i) ramp.push_back(i / 32767.0);
  MakeWavFile(dir + "in.wav", 1, 44100, 16, ramp);
  // Frames count from 0 and the end frame is included: 100 to 199 is 100 frames, not 99.
  ASSERT_TRUE(RunRequest(SingleInputRequest(2, dir + "in.wav", dir + "a.wav", 44100, 16, "StartFrame=1=100\r\nEndFrame=1=199\r\n")));
  std::string out = test::ReadFileBytes(dir + "a.wav");
  ASSERT_EQ(out.size(), 46u + 100 * 2);
  EXPECT_EQ(Sample16(out, 0), 100);
  EXPECT_EQ(Sample16(out, 99), 199);
  // Without an EndFrame the range runs to the end of the source: 1000 - 100 = 900 frames, the last
  // one holding 999.
  ASSERT_TRUE(RunRequest(SingleInputRequest(2, dir + "in.wav", dir + "b.wav", 44100, 16, "StartFrame=1=100\r\n")));
  out = test::ReadFileBytes(dir + "b.wav");
  ASSERT_EQ(out.size(), 46u + 900 * 2);
  EXPECT_EQ(Sample16(out, 0), 100);
  EXPECT_EQ(Sample16(out, 899), 999);
}

TEST(Tool2, FloatSourceAndEightBitOutput) {
  const std::string dir = test::MakeTempDir("fmt");
  // Format tag 3 is IEEE float. The four values cover both signs, silence and full scale.
  MakeWavFile(dir + "f.wav", 1, 8000, 32, {0.5, -0.25, 0.0, 1.0}, 3);
  ASSERT_TRUE(RunRequest(SingleInputRequest(2, dir + "f.wav", dir + "o16.wav", 8000, 16)));
  const std::string o16 = test::ReadFileBytes(dir + "o16.wav");
  // Floats scale by 32768: 0.5 gives 16384 and -0.25 gives -8192. 1.0 would give 32768, which does
  // not fit, so it must be clipped to 32767 and not wrap to -32768.
  EXPECT_EQ(Sample16(o16, 0), 16384);
  EXPECT_EQ(Sample16(o16, 1), -8192);
  EXPECT_EQ(Sample16(o16, 3), 32767);
  ASSERT_TRUE(RunRequest(SingleInputRequest(2, dir + "f.wav", dir + "o8.wav", 8000, 8)));
  const std::string o8 = test::ReadFileBytes(dir + "o8.wav");
  ASSERT_EQ(o8.size(), 46u + 4);
  // 8-bit WAV samples are unsigned with silence at 128, so 0.5 becomes 128 + 64 = 192. Full scale
  // would be 256 and is held at 255.
  EXPECT_EQ(static_cast<uint8_t>(o8[46]), 192);
  EXPECT_EQ(static_cast<uint8_t>(o8[48]), 128);  // silence
  EXPECT_EQ(static_cast<uint8_t>(o8[49]), 255);  // full-scale positive
  if (test::HaveSox()) EXPECT_EQ(test::Soxi("-b", dir + "o8.wav"), 8);
}

TEST(Tool2, AFailingItemLeavesNoOutputAndEarlierItemsStay) {
  const std::string dir = test::MakeTempDir("fail");
  MakeWavFile(dir + "good.wav", 1, 44100, 16, Sine(1, 3000, 44100, 300, 0.3));
  // Item 2 is 32-bit integer PCM, which is refused after its output was named.
  MakeWavFile(dir + "bad.wav", 1, 44100, 16, Sine(1, 3000, 44100, 300, 0.3));
  {
    std::string bad = test::ReadFileBytes(dir + "bad.wav");
    // Offset 34 holds the low byte of the bits-per-sample field, so the header now claims 32 bits
    // under the integer PCM tag.
    bad[34] = 32;
    test::WriteFileBytes(dir + "bad.wav", bad);
  }
  // This file already bears the name of item 2's output; the failed conversion must neither
  // replace nor remove it.
  test::WriteFileBytes(dir + "out2.wav", "an older good file");
  MessageCatcher catcher;
  // Item 1 finishes, item 2 fails, and item 3 would succeed by itself. Its missing output shows
  // that the run stops at the first failure.
  EXPECT_FALSE(RunRequest("Tool=2\r\nNumberOfInputFiles=3\r\nInput=1=" + dir + "good.wav\r\nOutput=1=" + dir +
                          "out1.wav\r\nInput=2=" + dir + "bad.wav\r\nOutput=2=" + dir + "out2.wav\r\nInput=3=" + dir +
                          "good.wav\r\nOutput=3=" + dir + "out3.wav\r\n"));
  EXPECT_TRUE(FileExistsForTest(dir + "out1.wav"));
  EXPECT_TRUE(FileExistsForTest(dir + "out1.ovu"));
  EXPECT_EQ(test::ReadFileBytes(dir + "out2.wav"), "an older good file");
  EXPECT_FALSE(FileExistsForTest(dir + "out2.ovu"));
  EXPECT_FALSE(FileExistsForTest(dir + "out3.wav"));
  // One result covers the whole request: it is a failure although item 1 was converted and its
  // files stay.
  EXPECT_EQ(ReplyText(), "Success=FALSE\r\nCompressionCODEC=\r\n\r\n; the end!\r\n");
  EXPECT_EQ(MessageCatcher::Texts(), std::vector<std::string>{"Sorry, cannot convert the file " + dir + "bad.wav"});
  // No temporary file is left beside the outputs.
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = ::readdir(d)) EXPECT_EQ(std::string(e->d_name).find(".part"), std::string::npos) << e->d_name;
  ::closedir(d);
}

// Sources and requests the engine cannot convert fail the item with 3091 and
// leave the source untouched.
TEST(Tools, UnconvertibleSourcesAndRequestsFailWith3091) {
  const std::string dir = test::MakeTempDir("refuse");
  const auto mono = Sine(1, 500, 44100, 300, 0.3);
  // Writes a valid mono WAV, then overwrites one header byte and returns the path. Offsets used
  // below: 22 is the channel count, 24 to 27 the sample rate, 34 the bits per sample, all
  // little-endian.
  auto withByte = [&](const std::string& name, size_t at, uint8_t value) {
    MakeWavFile(dir + name, 1, 44100, 16, mono);
    std::string b = test::ReadFileBytes(dir + name);
    b[at] = static_cast<char>(value);
    test::WriteFileBytes(dir + name, b);
    return dir + name;
  };
  const std::string good = MakeWavFile(dir + "good.wav", 1, 44100, 16, mono);
  const std::string rate0 = withByte("rate0.wav", 24, 0);
  // withByte cleared only the lowest byte of the rate; 44100 is 0xAC44, so the other bytes must go
  // too before the rate is really 0.
  test::WriteFileBytes(rate0, [&] { std::string b = test::ReadFileBytes(rate0); b[25] = b[26] = b[27] = 0; return b; }());
  const std::string int32 = withByte("int32.wav", 34, 32);
  // Only the top byte of the rate changes: 0x7D00AC44 is 2097196100.
  const std::string rate2g = withByte("rate2g.wav", 27, 0x7D);  // about 2.1 GHz
  const std::string bits12 = withByte("bits12.wav", 34, 12);
  const std::string ch49 = withByte("ch49.wav", 22, 49);
  const std::string ch0 = withByte("ch0.wav", 22, 0);
  const std::string three = MakeWavFile(dir + "three.wav", 3, 44100, 16, Sine(3, 500, 44100, 300, 0.3));
  // Named T6.wav on purpose: splitting into T5.wav sends the right channel to T6.wav, which is
  // this very source.
  const std::string stereo = MakeWavFile(dir + "T6.wav", 2, 44100, 16, Sine(2, 500, 44100, 300, 0.3));
  struct TCase {
    const char* name;
    std::string request;
    // The file that must be unchanged after the run. It is normally the input; the row with the
    // unknown extension names good.wav, because its x.aiff is never created.
    std::string source;
    // What the box says after the file's name, when not "cannot convert".
    const char* headerFault = nullptr;
  } cases[] = {
      {"song rate 0", SingleInputRequest(2, good, dir + "o.wav", 0, 16), good},
      {"song rate negative", SingleInputRequest(1, good, dir + "o.wav", -44100, 16), good},
      {"song bits 20", SingleInputRequest(2, good, dir + "o.wav", 44100, 20), good},
      {"song bits 32", SingleInputRequest(2, good, dir + "o.wav", 44100, 32), good},
      {"source rate 0", SingleInputRequest(2, rate0, dir + "o.wav", 44100, 16), rate0,
       ": its header gives a sample rate of 0."},
      {"source rate of 2 GHz", SingleInputRequest(2, rate2g, dir + "o.wav", 8000, 16), rate2g},
      {"song rate of 2 GHz", SingleInputRequest(1, good, dir + "o.wav", 2000000000, 16), good},
      {"32-bit integer source", SingleInputRequest(2, int32, dir + "o.wav", 44100, 16), int32},
      {"12-bit source", SingleInputRequest(1, bits12, dir + "o.wav", 44100, 16), bits12},
      {"49 channels", SingleInputRequest(1, ch49, dir + "o.wav", 44100, 16), ch49},
      {"0 channels", SingleInputRequest(2, ch0, dir + "o.wav", 44100, 16), ch0, ": its header gives no channels."},
      {"output names its input", SingleInputRequest(2, good, good, 44100, 16), good},
      {"output names its input by another path", SingleInputRequest(2, good, dir + "./good.wav", 44100, 16), good},
      {"a split channel would overwrite the input", SingleInputRequest(1, stereo, dir + "T5.wav", 44100, 16), stereo},
      {"tool 4 with three channels", SingleInputRequest(4, three, dir + "o.wav", 44100, 16), three},
      {"tool 4 output names its input", SingleInputRequest(4, good, good, 44100, 16), good},
      {"tool 4 with song bits 12", SingleInputRequest(4, good, dir + "o.wav", 44100, 12), good},
      {"unknown extension", SingleInputRequest(2, dir + "x.aiff", dir + "o.wav", 44100, 16), good},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = test::ReadFileBytes(c.source);
    MessageCatcher catcher;
    EXPECT_FALSE(RunRequest(c.request));
    // The message names the item's input.
    const size_t at = c.request.find("Input=1=") + 8;
    // The input path is cut out of the request itself, from just after the 8 characters of
    // "Input=1=" to the end of that line.
    const std::string input = c.request.substr(at, c.request.find("\r\n", at) - at);
    // Comparing the whole list also proves that there was exactly one box.
    EXPECT_EQ(MessageCatcher::Texts(), std::vector<std::string>{c.headerFault ? input + c.headerFault
                                                                              : "Sorry, cannot convert the file " + input});
    // This matters most in the rows where the output, or a split channel, is the input itself: the
    // refusal has to come before anything is written there.
    EXPECT_EQ(test::ReadFileBytes(c.source), before);
    EXPECT_FALSE(FileExistsForTest(dir + "o.wav"));
    EXPECT_EQ(ReplyText().substr(0, 15), "Success=FALSE\r\n");
  }
}

// A WAV that is wrong in itself is one box naming the file and what is
// wrong; no second box follows for the same source ("no samples", "cannot
// convert"), whichever tool reads it.
TEST(Tools, ABadWaveIsOneBoxNamingTheFileAndItsFault) {
  const std::string dir = test::MakeTempDir("onebox");
  // Sound in itself; the first row is at fault only because no data chunk follows it.
  const std::string fmt = test::RiffChunk("fmt ", test::FormatPayload(1, 2, 44100, 16));
  const struct {
    const char* name;
    std::string bytes;
    const char* text;  // before the file's name, or with a leading ':' after it
  } cases[] = {
      {"no data chunk", test::RiffWave(fmt), "Problem finding data chunk "},
      {"no format chunk", test::RiffWave(test::RiffChunk("data", std::string(400, '\1'))), "Format Info Not Found "},
      {"rate past the byte-rate field",
       test::RiffWave(test::RiffChunk("fmt ", test::FormatPayload(1, 2, 2097163025u, 16)) +
                      test::RiffChunk("data", std::string(400, '\1'))),
       ": its header gives 2097163025 samples a second in 2 channels of 16 bits, more bytes a second than a WAV "
       "file can hold."},
      // A-law holds that rate in 8 bits; decoded to 16 it would not.
      {"A-law whose decoding no WAV can hold",
       test::RiffWave(test::RiffChunk("fmt ", test::FormatPayload(6, 2, 2097163025u, 8)) +
                      test::RiffChunk("data", std::string(400, '\x55'))),
       ": its header gives 2097163025 samples a second in 2 channels of 16 bits, more bytes a second than a WAV "
       "file can hold."},
  };
  for (const auto& c : cases) {
    const std::string in = dir + "bad.wav";
    // Each row rewrites the same bad.wav, so the expected text differs only by the fault and not
    // by the file name.
    test::WriteFileBytes(in, c.bytes);
    // A text with a leading colon follows the path, the others precede it: "Problem finding data
    // chunk " + path, but path + ": its header gives ...".
    const std::string expected = *c.text == ':' ? in + c.text : c.text + in;
    // The same source goes through three tools, which must all report the same fault and nothing
    // more.
    for (int tool : {1, 2, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", tool " + std::to_string(tool));
      MessageCatcher catcher;
      EXPECT_FALSE(RunRequest(SingleInputRequest(tool, in, dir + "o.wav", 44100, 16)));
      EXPECT_EQ(MessageCatcher::Texts(), std::vector<std::string>{expected});
      EXPECT_EQ(ReplyText().substr(0, 15), "Success=FALSE\r\n");
      EXPECT_FALSE(FileExistsForTest(dir + "o.wav"));
    }
  }
}

// Compressed sources that cannot be decoded, and compression tools whose
// dialogs are not answered, fail the run; the scratch file is a unique one
// in the audio temp folder.
TEST(Tools, UndecodableSourcesAndScratchFiles) {
  const std::string dir = test::MakeTempDir("codec");
  test::WriteFileBytes(dir + "song.mp3", "ID3 not really");
  // These two stand beside the sources under names the converter must not take for its own scratch
  // files; their contents are compared again at the end.
  test::WriteFileBytes(dir + "90909099.wav", "the user's own file");
  test::WriteFileBytes(dir + "DeleteMe.wav", "another file of the user");
  // Format tag 2 marks the data as Microsoft ADPCM.
  MakeWavFile(dir + "adpcm.wav", 1, 44100, 16, Sine(1, 100, 44100, 300, 0.3), 2);
  struct TCase {
    std::string request;
    // Null means that the run must fail without showing any box.
    const char* message;
  } cases[] = {
      {SingleInputRequest(2, dir + "song.mp3", dir + "o.wav", 44100, 16), "Driver cannot do the requested conversion."},
      {SingleInputRequest(4, dir + "song.mp3", dir + "o.wav", 44100, 16), "Driver cannot do the requested conversion."},
      {SingleInputRequest(2, dir + "song.wma", dir + "o.wav", 44100, 16), "Sorry, cannot convert the file"},
      {SingleInputRequest(2, dir + "track01.cda", dir + "o.wav", 44100, 16), "Sorry, cannot convert the file"},
      {SingleInputRequest(3, dir + "adpcm.wav", dir + "o.mp3", 44100, 16, "CompressionMethod=MP3\r\n"), nullptr},
      // No WMA dialog is shown here: the encoding fails as a cancelled one, quietly.
      {SingleInputRequest(5, dir + "adpcm.wav", dir + "o.wma", 44100, 16), nullptr},
      // The first song of a batch: its format chooser is asked (a later song takes the
      // settings an earlier test of this program may have stored); unanswered here,
      // it fails as a cancelled choice, quietly.
      {SingleInputRequest(6, dir + "adpcm.wav", dir + "o.mp3", 44100, 16,
                          "CompressionMethod=MP3\r\nAudioBatchIsFirstSong=1\r\n"),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    MessageCatcher catcher;
    EXPECT_FALSE(RunRequest(c.request));
    if (!c.message) {
      // gtest evaluates the streamed part only when the check fails, so Texts()[0] is not touched
      // while the list is empty.
      EXPECT_TRUE(MessageCatcher::Texts().empty()) << MessageCatcher::Texts()[0];
      continue;
    }
    // ASSERT rather than EXPECT, because the lines below index the first text.
    ASSERT_EQ(MessageCatcher::Texts().size(), 1u);
    EXPECT_TRUE(catcher.Saw(c.message)) << MessageCatcher::Texts()[0];
    // A source that cannot be decoded is named.
    const size_t at = c.request.find("Input=1=") + 8;
    const std::string input = c.request.substr(at, c.request.find("\r\n", at) - at);
    if (c.request.find("Tool=2") != std::string::npos || c.request.find("Tool=4") != std::string::npos)
      EXPECT_NE(MessageCatcher::Texts()[0].find(input), std::string::npos) << MessageCatcher::Texts()[0];
    EXPECT_EQ(ReplyText().substr(0, 15), "Success=FALSE\r\n");
  }
  EXPECT_EQ(test::ReadFileBytes(dir + "90909099.wav"), "the user's own file");
  EXPECT_EQ(test::ReadFileBytes(dir + "DeleteMe.wav"), "another file of the user");
  // After all the runs above, failed ones included, the audio temp folder must exist and hold no
  // leftover scratch file.
  DIR* d = ::opendir(AudioTempFolderPath().c_str());
  ASSERT_NE(d, nullptr);
  int entries = 0;
  // Names with a leading dot are skipped, which leaves out the "." and ".." entries that readdir
  // also returns.
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++entries;
  ::closedir(d);
  EXPECT_EQ(entries, 0);
}

TEST(Tools, BatchSettingsRecordAndLaterSongWithoutThem) {
  TBatchCompressSettings s;
  s.WMABitRate = 128000;
  s.WMANumChannels = 2;
  s.WMASourceSampleRate = 44100;
  s.WMAWriterQualityGUID[0] = 0x50;
  s.MP3_Big_WaveFormatEx[2] = 2;
  // Follows the WAVEFORMATEX layout: the channel count is at offset 2 and the sample rate at
  // offset 4, low byte first, so 0x44 0xAC is 44100.
  s.MP3_Big_WaveFormatEx[4] = 0x44;
  s.MP3_Big_WaveFormatEx[5] = 0xAC;
  const auto bytes = BatchSettingsToBytes(s);
  // The stored record has a fixed size and layout, checked here by offset: the GUID at 0, the WMA
  // bit rate at 16 and the MP3 format from 28. Moving a field would make stored settings
  // unreadable.
  ASSERT_EQ(bytes.size(), 560u);
  EXPECT_EQ(bytes[0], 0x50);
  EXPECT_EQ(LE32At(std::string(bytes.begin(), bytes.end()), 16), 128000u);
  EXPECT_EQ(bytes[28 + 2], 2);
  EXPECT_EQ(bytes[558], 0);
  const auto back = BatchSettingsFromBytes(bytes.data(), bytes.size());
  EXPECT_EQ(back.WMANumChannels, 2);
  EXPECT_TRUE(BatchSettingsUsable(back, true));
  EXPECT_TRUE(BatchSettingsUsable(back, false));
  // Missing or zero settings make a later song a first song.
  EXPECT_FALSE(BatchSettingsUsable(TBatchCompressSettings{}, true));
  EXPECT_FALSE(BatchSettingsUsable(TBatchCompressSettings{}, false));
  // 20 bytes end right after the bit rate, so the MP3 format is missing; a cut-off record must be
  // refused rather than used in part.
  const auto shortFile = BatchSettingsFromBytes(bytes.data(), 20);
  EXPECT_FALSE(BatchSettingsUsable(shortFile, false));
}

}  // namespace
}  // namespace vx::conv
