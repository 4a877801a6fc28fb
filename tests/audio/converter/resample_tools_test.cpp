// Tools 1, 2 and 4 where the rate changes or the audio is stretched, checked
// against the outside tools: soxi for the formats, ffmpeg for a rate change,
// rubberband for a stretch.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <utility>

#include "tests/audio/converter/converter_fixture.h"

namespace vx::conv {
namespace {

// Asks the shell whether the program can be found; exit status 0 means yes. Its output is
// discarded to keep the test log readable.
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Builds a request for one item, number 1. NumberOfInputFiles is left out because its default is
// 1. extra is appended as it is, so it must consist of whole lines, each with its own CR LF.
std::string Request(int tool, const std::string& in, const std::string& out, int rate, int bits,
                    const std::string& extra = std::string()) {
  return "Tool=" + std::to_string(tool) + "\r\nInput=1=" + in + "\r\nOutput=1=" + out + "\r\nSongSamplingRate=" +
         std::to_string(rate) + "\r\nSongBitResolution=" + std::to_string(bits) + "\r\n" + extra;
}

// Samples of a PCM WAV (any header) as doubles, channel 0.
std::vector<double> ReadMono(const std::string& path) {
  // A file that cannot be parsed, or whose tag is neither 1 (PCM) nor 0xFFFE (extensible), gives
  // an empty vector and no visible message. Callers therefore have to check the size before they
  // rely on the samples.
  TInfoWaveEvent info;
  test::MessageCatcher quiet;
  std::vector<double> out;
  if (!ParseThisFileToWaveInfo(path, info, 0) || (info.wFormatTag != 1 && info.wFormatTag != 0xFFFE)) return out;
  const std::string bytes = test::ReadFileBytes(path);
  const int b = info.FormatBits / 8, ch = info.FormatChannels;
  // Steps by whole frames and reads the first channel's bytes of each. The bound leaves out an
  // incomplete frame at the end of the data.
  for (int64_t p = info.FileDataOffset; p + b * ch <= info.FileDataOffset + info.WaveDataSize; p += b * ch) {
    int32_t v = 0;
    for (int i = 0; i < b; ++i) v |= static_cast<uint8_t>(bytes[static_cast<size_t>(p + i)]) << (8 * i);
    // Moves the sample's sign bit to the top and back down, so the upper bits take on the sign.
    // The 24-bit value 0x800000 becomes -8388608, and dividing by 2^23 gives -1.0.
    v <<= 32 - 8 * b;
    v >>= 32 - 8 * b;
    out.push_back(v / static_cast<double>(1 << (8 * b - 1)));
  }
  return out;
}

// Level of the middle half, which keeps the start and the end of a conversion, where filters
// settle and run out, from deciding a comparison. Of 8 samples, those at 2 to 5 count. It needs at
// least two samples: with fewer the range is empty and the result is 0/0, not a number.
double RmsOfMiddle(const std::vector<double>& s) {
  double sum = 0;
  const size_t a = s.size() / 4, e = 3 * s.size() / 4;
  for (size_t i = a; i < e; ++i) sum += s[i] * s[i];
  return std::sqrt(sum / static_cast<double>(e - a));
}

// Checks that the sizes in the header match the finished file. The tools' outputs carry a 46-byte
// header, two bytes longer than that of the WAV files made by the tests: the RIFF size at 4 leaves
// out the first 8 bytes, and the data size at 42 covers what follows the header. A failed ASSERT
// leaves this helper but not the test that called it; it also keeps LE32At from reading beyond a
// short file.
void ExpectSizesFixed(const std::string& path) {
  const std::string bytes = test::ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 46u);
  EXPECT_EQ(LE32At(bytes, 4), bytes.size() - 8) << path;
  EXPECT_EQ(LE32At(bytes, 42), bytes.size() - 46) << path;
}

// Tool 1 splits a stereo source into two mono files. The request names just the first, T5.WAV; the
// second appears beside it with the next number, as T6.wav, and each file gets its own .ovu file.
TEST(Tool1Resampling, StereoTo48kHz24BitMonoFiles) {
  const std::string dir = test::MakeTempDir("t1rs");
  MakeWavFile(dir + "in.wav", 2, 44100, 16, Sine(2, 44100, 44100, 1000, 0.5));
  ASSERT_TRUE(RunRequest(Request(1, dir + "in.wav", dir + "T5.WAV", 48000, 24)));
  for (const char* name : {"T5.WAV", "T6.wav"}) {
    SCOPED_TRACE(name);
    ExpectSizesFixed(dir + name);
    // A mono frame of 24 bits takes 3 bytes. One second of source should give 48000 frames, with
    // up to one block of difference allowed.
    const int64_t frames = (FileSizeForTest(dir + name) - 46) / 3;
    EXPECT_NEAR(frames, 48000, kBlockFrames);
    if (test::HaveSox()) {
      EXPECT_EQ(test::Soxi("-r", dir + name), 48000);
      EXPECT_EQ(test::Soxi("-c", dir + name), 1);
      EXPECT_EQ(test::Soxi("-b", dir + name), 24);
      EXPECT_EQ(test::Soxi("-s", dir + name), frames);
    }
  }
  EXPECT_TRUE(FileExistsForTest(dir + "T5.ovu"));
  EXPECT_TRUE(FileExistsForTest(dir + "T6.ovu"));
}

TEST(Tool2Resampling, SineTo48kHzAgreesWithFfmpeg) {
  if (!Have("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const std::string dir = test::MakeTempDir("t2ff");
  MakeWavFile(dir + "sine.wav", 1, 44100, 16, Sine(1, 44100 * 3, 44100, 1000, 0.5));
  ASSERT_TRUE(RunRequest(Request(2, dir + "sine.wav", dir + "ours.wav", 48000, 24)));
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i " + dir + "sine.wav -ar 48000 -c:a pcm_s24le " + dir + "ff.wav")
                            .c_str()),
            0);
  const auto ours = ReadMono(dir + "ours.wav");
  const auto ff = ReadMono(dir + "ff.wav");
  ASSERT_FALSE(ff.empty());
  EXPECT_NEAR(static_cast<double>(ours.size()), static_cast<double>(ff.size()), kBlockFrames);
  const double db = 20 * std::log10(RmsOfMiddle(ours) / RmsOfMiddle(ff));
  EXPECT_LT(std::fabs(db), 0.1) << db << " dB";
  if (test::HaveSox()) EXPECT_EQ(test::Soxi("-r", dir + "ours.wav"), 48000);
}

// A rate change alone gives what sox gives at its default (high) quality
// without dither, within 110 dB: a low and a high tone up and down.
TEST(Tool4, RateChangeMatchesSoxsHighQuality) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox missing";
  for (const auto& [in, out] : {std::pair{44100, 48000}, std::pair{48000, 44100}}) {
    SCOPED_TRACE(testing::Message() << in << " -> " << out);
    const std::string dir = test::MakeTempDir("t4sox");
    // The 123 extra frames keep the ideal length from being a whole number: 44223 frames at 44100
    // become about 48133.88 at 48000, so the rounding of the length is tested too. Two tones of
    // 0.3 peak at 0.6 or less, which leaves no clipping.
    std::vector<double> tones(static_cast<size_t>(in + 123));
    for (size_t f = 0; f < tones.size(); ++f)
      tones[f] = 0.3 * std::sin(2 * M_PI * 1000.0 * f / in) + 0.3 * std::sin(2 * M_PI * 15000.0 * f / in);
    MakeWavFile(dir + "in.wav", 1, static_cast<uint32_t>(in), 24, tones);
    ASSERT_TRUE(RunRequest(Request(4, dir + "in.wav", dir + "ours.wav", out, 24)));
    // -D switches off dither, whose noise would otherwise be part of the difference measured
    // below.
    ASSERT_EQ(std::system(("sox -D " + dir + "in.wav -b 24 -r " + std::to_string(out) + " " + dir + "sox.wav").c_str()),
              0);
    const auto ours = ReadMono(dir + "ours.wav");
    const auto sox = ReadMono(dir + "sox.wav");
    ASSERT_GT(sox.size(), 4000u);
    EXPECT_NEAR(static_cast<double>(ours.size()), static_cast<double>(sox.size()), 1.0);
    std::vector<double> diff;
    // Leaves out 2000 samples at either end, where the two filters may treat the edge of the
    // signal differently.
    for (size_t i = 2000; i + 2000 < std::min(ours.size(), sox.size()); ++i) diff.push_back(ours[i] - sox[i]);
    // The tiny addend keeps the logarithm finite when both outputs are identical; that case gives
    // -600 dB. The limit of -110 dB allows a difference of about 8 steps of a 24-bit sample at
    // this level, finer than 16-bit files could show.
    const double db = 20 * std::log10(RmsOfMiddle(diff) / RmsOfMiddle(sox) + 1e-30);
    EXPECT_LT(db, -110.0);
  }
}

TEST(Tool4, EqualRatesPassThroughUnchanged) {
  const std::string dir = test::MakeTempDir("t4eq");
  const auto samples = Sine(1, 10000, 44100, 500, 0.5);
  MakeWavFile(dir + "in.wav", 1, 44100, 16, samples);
  ASSERT_TRUE(RunRequest(Request(4, dir + "in.wav", dir + "out.wav", 44100, 16)));
  const std::string in = test::ReadFileBytes(dir + "in.wav");
  const std::string out = test::ReadFileBytes(dir + "out.wav");
  // The samples are copied unchanged, so the size differs by the headers alone: 46 bytes in the
  // output against 44 in the source. For 10000 frames that is 20046 bytes.
  ASSERT_EQ(out.size(), 46 + in.size() - 44);
  EXPECT_EQ(out.substr(46), in.substr(44));
  EXPECT_TRUE(FileExistsForTest(dir + "out.ovu"));
}

// The source is read a big piece at a time: what passes is the data chunk
// alone, whatever follows it, whole however many pieces it takes, and only
// what the file holds when its data size runs past the end.
TEST(Tool4, EqualRatesPassTheWholeDataAndNothingElse) {
  // 150001 stereo frames are 600004 bytes, a length that is unlikely to end on the edge of a read
  // piece. trailingChunk puts 4000 bytes of 0x55 behind the data, which would show up in the
  // output if the copy ran too far.
  struct Case {
    const char* name;
    int channels, frames;
    bool trailingChunk, cutShort;
  } cases[] = {
      {"a chunk after the data", 1, 10000, true, false},
      {"data of several read pieces", 2, 150001, true, false},
      {"data size past the file's end", 2, 150001, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::MakeTempDir("t4data");
    const std::string data = SamplesToBytes(Sine(c.channels, c.frames, 44100, 500, 0.5), 16);
    std::string chunks = test::RiffChunk("fmt ", test::FormatPayload(1, uint16_t(c.channels), 44100, 16)) +
                         test::RiffChunk("data", data);
    if (c.trailingChunk) chunks += test::RiffChunk("LIST", std::string(4000, '\x55'));
    std::string wav = test::RiffWave(chunks);
    if (c.cutShort) {
      // Overwrites the data chunk's size, low byte first, with 40000 more than the file holds:
      // 640004 instead of 600004. The output has to follow the real length, in its samples and in
      // its own header.
      const uint32_t claimed = uint32_t(data.size()) + 40000;
      const size_t at = wav.find("data") + 4;
      for (int i = 0; i < 4; ++i) wav[at + size_t(i)] = static_cast<char>(claimed >> (8 * i));
    }
    test::WriteFileBytes(dir + "in.wav", wav);
    ASSERT_TRUE(RunRequest(Request(4, dir + "in.wav", dir + "out.wav", 44100, 16)));
    const std::string out = test::ReadFileBytes(dir + "out.wav");
    ASSERT_GE(out.size(), 46u);
    EXPECT_EQ(out.size() - 46, data.size());
    // Compared as a flag, since EXPECT_EQ would print both strings, up to 600004 bytes each, on a
    // failure.
    EXPECT_TRUE(out.substr(46) == data);
    ExpectSizesFixed(dir + "out.wav");
  }
}

// Checks the output length for a longer, a shorter and a pitch-shifted result. A shift alone keeps
// the duration, so 700 cents at ratio 1 must give back 441000 frames.
TEST(Tool4, StretchAgreesWithRubberbandInLength) {
  const std::string dir = test::MakeTempDir("t4st");
  MakeWavFile(dir + "in.wav", 1, 44100, 16, Sine(1, 441000, 44100, 440, 0.4));
  struct TCase {
    double ratio;
    int cents;
  } cases[] = {{2.0, 0}, {0.8, 0}, {1.0, 700}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ratio);
    const std::string extra = "TIMESTRETCH_DURATION_RATIO=" + std::to_string(c.ratio) +
                              "\r\nPITCH_SHIFT_CENTS=" + std::to_string(c.cents) + "\r\n";
    ASSERT_TRUE(RunRequest(Request(4, dir + "in.wav", dir + "st.wav", 44100, 16, extra)));
    ExpectSizesFixed(dir + "st.wav");
    EXPECT_TRUE(FileExistsForTest(dir + "st.ovu"));
    const int64_t frames = (FileSizeForTest(dir + "st.wav") - 46) / 2;
    // The length is exact, with no block of tolerance: ratio 2 gives 882000 frames and 0.8 gives
    // 352800. llround is needed because 0.8 has no exact binary form and the product may miss the
    // whole number slightly.
    EXPECT_EQ(frames, std::llround(441000 * c.ratio));
    if (Have("rubberband")) {
      // The command takes its pitch in semitones, so 700 cents are passed as 7.
      const std::string cmd = "rubberband -q -t " + std::to_string(c.ratio) + " -p " + std::to_string(c.cents / 100.0) +
                              " " + dir + "in.wav " + dir + "rb.wav >/dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      // Both stretch the whole file offline: the same exact length.
      EXPECT_EQ(static_cast<size_t>(frames), ReadMono(dir + "rb.wav").size());
    }
  }
}

// 16-bit samples of a PCM WAV, channels interleaved.
std::vector<int16_t> Read16(const std::string& path) {
  // Unlike ReadMono this keeps both channels, so a stereo comparison also notices a fault in the
  // second one. Here too an unreadable file, or one that is not 16-bit, gives an empty vector.
  TInfoWaveEvent info;
  test::MessageCatcher quiet;
  std::vector<int16_t> out;
  if (!ParseThisFileToWaveInfo(path, info, 0) || info.FormatBits != 16) return out;
  const std::string bytes = test::ReadFileBytes(path);
  for (int64_t p = info.FileDataOffset; p + 2 <= info.FileDataOffset + info.WaveDataSize; p += 2)
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[size_t(p)]) |
                                       (static_cast<uint8_t>(bytes[size_t(p + 1)]) << 8)));
  return out;
}

// Whatever quality the request names, the tool runs the stretch stage's
// default mode, the finer engine, offline over the whole file: a stereo
// stretch or pitch shift is the rubberband command's output with that engine,
// as long and the same in its middle.
TEST(Tool4, StretchesGiveTheRubberbandCommandsFinerEngineOutput) {
  if (!Have("rubberband")) GTEST_SKIP() << "rubberband missing (scripts/setup installs it)";
  const std::string dir = test::MakeTempDir("t4rb");
  MakeWavFile(dir + "in.wav", 2, 44100, 16, Sine(2, 3 * 44100, 44100, 330, 0.4));
  // The ratio is kept as text so that the request and the command line get the very same digits.
  struct TCase {
    const char* ratio;
    int cents;
  } cases[] = {{"1.25", 0}, {"0.8", 0}, {"1", -500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ratio) + " " + std::to_string(c.cents));
    ASSERT_TRUE(RunRequest(Request(4, dir + "in.wav", dir + "st.wav", 44100, 16,
                                   std::string("TIMESTRETCH_DURATION_RATIO=") + c.ratio + "\r\nPITCH_SHIFT_CENTS=" +
                                       std::to_string(c.cents) + "\r\nTIMESTRETCH_QUALITY=3\r\n")));
    const std::string cmd = std::string("rubberband -q -3 -t ") + c.ratio + " -p " + std::to_string(c.cents / 100.0) +
                            " " + dir + "in.wav " + dir + "rb.wav >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::vector<int16_t> ours = Read16(dir + "st.wav"), rb = Read16(dir + "rb.wav");
    ASSERT_EQ(ours.size(), rb.size());
    // Two files that could not be read would both be empty and pass the size comparison, so at
    // least a second of stereo is demanded. The shortest case, 0.8 of three seconds, has 211680
    // samples.
    ASSERT_GT(ours.size(), 2u * 44100);
    // The last block of a shrink or shift ends differently; the middle half
    // is the command's own output to well below audibility.
    std::vector<double> diff, ref;
    for (size_t i = 0; i < ours.size(); ++i) {
      // The subtraction is done in int, so two 16-bit samples of opposite sign cannot overflow it.
      diff.push_back(ours[i] - rb[i]);
      ref.push_back(rb[i]);
    }
    // At -60 dB the difference is at most a thousandth of the signal's level; the addend again
    // covers identical outputs.
    EXPECT_LT(20 * std::log10(RmsOfMiddle(diff) / RmsOfMiddle(ref) + 1e-30), -60.0);
  }
}

// A source whose data size runs past the end of its file is stretched for
// the frames it holds, to their stretched length.
TEST(Tool4, AStretchOfASourceCutShortCoversWhatTheFileHolds) {
  const std::string dir = test::MakeTempDir("t4cut");
  MakeWavFile(dir + "in.wav", 2, 44100, 16, Sine(2, 44100, 44100, 330, 0.4));
  std::string bytes = test::ReadFileBytes(dir + "in.wav");
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  // Bytes for two seconds of 16-bit stereo, 352800, in a file that holds one second. The assertion
  // before it matters because the position found is used as an index right after.
  const uint32_t claimed = 4 * 2 * 44100;  // two seconds
  for (int i = 0; i < 4; ++i) bytes[data + 4 + size_t(i)] = static_cast<char>(claimed >> (8 * i));
  test::WriteFileBytes(dir + "in.wav", bytes);
  ASSERT_TRUE(RunRequest(Request(4, dir + "in.wav", dir + "st.wav", 44100, 16, "TIMESTRETCH_DURATION_RATIO=1.5\r\n")));
  ExpectSizesFixed(dir + "st.wav");
  // One second stretched by 1.5 is 66150 frames of two samples. Trusting the header's claim would
  // give 132300 frames instead.
  EXPECT_EQ(Read16(dir + "st.wav").size(), 2u * 66150);
}

// The request's quality does not choose the stretch: every quality, and none,
// gives the default mode's bytes.
TEST(Tool4, EveryRequestQualityStretchesWithTheDefaultMode) {
  const std::string dir = test::MakeTempDir("t4q");
  MakeWavFile(dir + "in.wav", 1, 44100, 16, Sine(1, 44100, 44100, 440, 0.4));
  // Runs one stretch and returns the whole output, which the next call overwrites. EXPECT is used
  // because a gtest ASSERT cannot stand in a function that returns a value.
  auto run = [&](const std::string& quality) {
    const std::string extra = "TIMESTRETCH_DURATION_RATIO=1.25\r\n" + quality;
    EXPECT_TRUE(RunRequest(Request(4, dir + "in.wav", dir + "q.wav", 44100, 16, extra))) << quality;
    return test::ReadFileBytes(dir + "q.wav");
  };
  const std::string none = run("");
  // 44100 frames at ratio 1.25 make 55125. This shows that the reference run really stretched, so
  // that the comparisons below are not made between empty or unstretched files.
  ASSERT_EQ((none.size() - 46) / 2, 55125u);
  for (int q : {0, 1, 2, 3, 5, 8}) {
    // Compared as flags: the outputs are too long to print.
    EXPECT_TRUE(run("TIMESTRETCH_QUALITY=" + std::to_string(q) + "\r\n") == none) << "quality " << q;
  }
}

// Tool 4 writes an .ovu file for the mono outputs in the tests above, but none beside a stereo
// one. The frame count doubles with the rate, from 22050 to 44100.
TEST(Tool4, StereoToSongRateWritesNoOverview) {
  const std::string dir = test::MakeTempDir("t4s");
  MakeWavFile(dir + "in.wav", 2, 22050, 16, Sine(2, 22050, 22050, 300, 0.3));
  ASSERT_TRUE(RunRequest(Request(4, dir + "in.wav", dir + "out.wav", 44100, 24)));
  EXPECT_FALSE(FileExistsForTest(dir + "out.ovu"));
  ExpectSizesFixed(dir + "out.wav");
  if (test::HaveSox()) {
    EXPECT_EQ(test::Soxi("-c", dir + "out.wav"), 2);
    EXPECT_EQ(test::Soxi("-r", dir + "out.wav"), 44100);
    EXPECT_EQ(test::Soxi("-b", dir + "out.wav"), 24);
    EXPECT_NEAR(test::Soxi("-s", dir + "out.wav"), 44100, kBlockFrames);
  }
}

TEST(Tool4, AStretchRunLeavesNoStretchForTheNextRun) {
  const std::string dir = test::MakeTempDir("t4next");
  MakeWavFile(dir + "in.wav", 1, 44100, 16, Sine(1, 20000, 44100, 300, 0.3));
  ASSERT_TRUE(RunRequest(Request(4, dir + "in.wav", dir + "a.wav", 44100, 16, "TIMESTRETCH_DURATION_RATIO=2\r\n")));
  // This request has no ratio line, so the ratio must be back at 1. The 20000 mono frames then
  // take 40000 bytes after the header; a ratio of 2 left over from the first run would make it
  // 80000.
  ASSERT_TRUE(RunRequest(Request(4, dir + "in.wav", dir + "b.wav", 44100, 16)));
  EXPECT_EQ(FileSizeForTest(dir + "b.wav"), 46 + 40000);
}

// A source without one sample converts to nothing: each tool reports the
// failure naming the source and leaves no output (not even a header).
TEST(Tools, EmptySourceFailsWithoutAnOutput) {
  const std::string dir = test::MakeTempDir("empty");
  MakeWavFile(dir + "empty.wav", 2, 44100, 16, {});
  // Tools 1 and 2 get a rate change from 44100 to 48000, and tool 4 a stretch as well, so that the
  // empty source reaches the resampling and stretching tools under test.
  for (int tool : {1, 2, 4}) {
    SCOPED_TRACE(tool);
    test::MessageCatcher catcher;
    EXPECT_FALSE(RunRequest(Request(tool, dir + "empty.wav", dir + "E5.wav", 48000, 16,
                                    tool == 4 ? "TIMESTRETCH_DURATION_RATIO=1.5\r\n" : "")));
    // 15 is the length of "Success=FALSE" with its CR LF.
    EXPECT_EQ(ReplyText().substr(0, 15), "Success=FALSE\r\n");
    EXPECT_TRUE(catcher.Saw(dir + "empty.wav: " + kNoSamplesText)) << ::testing::PrintToString(test::MessageCatcher::Texts());
    // Looks at the whole folder instead of one name, so a second channel's file or an .ovu file
    // left behind is caught as well.
    for (const auto& e : std::filesystem::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string(), "empty.wav") << "an output was left";
  }
}

TEST(WMASampleRateConvert, LeavesAFittingFileAndConvertsOthersIntoTheAudioTempFolder) {
  const std::string dir = test::MakeTempDir("wmarate");
  MakeWavFile(dir + "fits.wav", 2, 44100, 16, Sine(2, 4410, 44100, 300, 0.3));
  MakeWavFile(dir + "mono.wav", 1, 22050, 24, Sine(1, 22050, 22050, 300, 0.3));
  std::string result;
  // A file that already has the wanted rate and channel count is not copied: result is the
  // source's own path. A caller that deletes result afterwards must therefore first make sure it
  // is not the source.
  ASSERT_TRUE(WMASampleRateConvert(dir + "fits.wav", 44100, 2, result));
  EXPECT_EQ(result, dir + "fits.wav");
  ASSERT_TRUE(WMASampleRateConvert(dir + "mono.wav", 44100, 2, result));
  // rfind from position 0 can match at the very start alone, so this asks whether the path begins
  // with the temp folder.
  EXPECT_EQ(result.rfind(AudioTempFolderPath(), 0), 0u) << result;
  EXPECT_FALSE(FileExistsForTest(dir + "DeleteMe.wav"));
  if (test::HaveSox()) {
    EXPECT_EQ(test::Soxi("-r", result), 44100);
    EXPECT_EQ(test::Soxi("-c", result), 2);
    // The 24-bit mono source comes out as 16-bit stereo, so the width changes along with the rate
    // and channels the call asked for.
    EXPECT_EQ(test::Soxi("-b", result), 16);
    EXPECT_NEAR(test::Soxi("-s", result), 44100, kBlockFrames);
  }
  // The converted file stays in the shared temp folder until the caller removes it.
  std::remove(result.c_str());
}

}  // namespace
}  // namespace vx::conv
