// The acid chunk writer: fields read back one by one, the audio padded with
// silence or shortened to whole beats (soxi measures the result), one-shot
// files, an existing chunk's flags kept, and files that are refused.
#include "audio/formats/acid_info.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "audio/base/wave_file.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

// gtest builds a new fixture object for each test, so each test gets a temporary folder of its
// own.
class AcidInfo : public ::testing::Test {
 protected:
  // Makes a mono 16-bit file at 44,100 Hz, so one sample is two bytes and a length in seconds
  // times 44,100 is the sample count: 1.3 s gives 57,330.
  std::string Tone(const std::string& name, double seconds) {
    const std::string path = dir + name + ".wav";
    RunCapture("sox -n -r 44100 -b 16 -c 1 '" + path + "' synth " + std::to_string(seconds) + " sine 440 vol 0.5");
    return path;
  }
  // Asks soxi rather than the project's own reader, so a wrong header size shows up. Empty output
  // makes stol throw, which gtest reports as a failure.
  static long Samples(const std::string& path) { return std::stol(RunCapture("soxi -s '" + path + "'")); }
  // Cuts the audio out by the offset and size the header reader finds, because an added chunk may
  // change where the audio lies. An unreadable header gives an empty string.
  static std::string Data(const std::string& path) {
    WaveFileInfoRec info{};
    if (!ReadWaveFileInfo(path, info)) return {};
    return ReadFileBytes(path).substr(size_t(info.DataOffset), size_t(info.DataSize));
  }
  std::string dir = MakeTempDir("acid");
};

TEST_F(AcidInfo, FieldsAndWholeBeatLengths) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  // A beat at tempo 120 lasts 0.5 s. 1.3 s is 2.6 beats, rounded to 3, or 1.5 s and 66,150
  // samples; 1.1 s is 2.2 beats, rounded to 2, or 44,100 samples. With 0 beats passed in, the same
  // 2.2 goes up to 3.
  struct TCase {
    double seconds;
    int32_t beatsIn;
    bool oneShot, rootSet;
    float tempo;
    uint32_t flags, beats;
    uint16_t root;
    long samples;
  };
  const TCase cases[] = {
      {1.3, -1, false, true, 120, 14, 3, 72, 66150},   // rounded: padded to 1.5 s
      {1.1, -1, false, false, 120, 12, 2, 60, 44100},  // rounded: shortened to 1.0 s
      {1.1, 0, false, true, 120, 14, 3, 72, 66150},    // 0 rounds up
      {1.3, -1, true, false, 0, 1, 1, 60, 57330},      // one shot: length kept, tempo 0
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string path = Tone("t" + std::to_string(n++), c.seconds);
    const std::string before = Data(path);
    int32_t beats = c.beatsIn;
    // The root passed in is 60 in each case; the file holds 72 when rootSet is true and 60 when it
    // is not.
    ASSERT_EQ(WriteWavLoopInfo(path, beats, 60, c.tempo, 3, 8, c.oneShot, c.rootSet), 0);
    TAcidInfo info;
    ASSERT_TRUE(ReadWavAcidInfo(path, info));
    EXPECT_EQ(info.Flags, c.flags) << c.seconds;
    EXPECT_EQ(info.RootNote, c.root);
    EXPECT_EQ(info.Beats, c.beats);
    EXPECT_EQ(info.Numerator, 3);
    EXPECT_EQ(info.Denominator, 8);
    EXPECT_EQ(info.Tempo, c.tempo);
    EXPECT_EQ(Samples(path), c.samples) << c.seconds;
    // The audio is kept; padding is silence.
    const std::string after = Data(path);
    // A shortened file can only be compared up to its new end, a padded one over the whole of the
    // old audio.
    const size_t common = std::min(before.size(), after.size());
    EXPECT_EQ(after.substr(0, common), before.substr(0, common));
    if (after.size() > before.size()) {
      EXPECT_EQ(after.substr(before.size()), std::string(after.size() - before.size(), '\0'));
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".acid.tmp"));
  }
}

TEST_F(AcidInfo, ExistingChunkKeepsItsHighFlagsAndBadFilesAreRefused) {
  std::string acid(24, '\0');
  PutLE32At(acid, 0, 0x100 | 0x1);  // a high flag and one-shot
  const std::string path = dir + "acid.wav";
  // The audio is one second of non-zero samples, so both added silence and a cut would show in the
  // comparison below.
  WriteFileBytes(path, InsertChunkBeforeData(MakeWav(1, 44100, 16, std::string(44100 * 2, '\x01')), RiffChunk("acid", acid)));
  int32_t beats = 4;
  ASSERT_EQ(WriteWavLoopInfo(path, beats, 62, 100, 4, 4, false, true), 0);
  TAcidInfo info;
  ASSERT_TRUE(ReadWavAcidInfo(path, info));
  // Only the one-shot bit goes: 0x100 stays, 12 marks the looped file and 2 the root note that was
  // set.
  EXPECT_EQ(info.Flags, 0x100u + 12 + 2);
  EXPECT_EQ(info.Beats, 4u);
  EXPECT_EQ(Data(path), std::string(44100 * 2, '\x01'));  // given beats: no padding

  const std::string bad = dir + "bad.wav";
  // The acid payload has 20 bytes here, not the 24 of the chunk above, and the call must return -3
  // without changing a byte of the file.
  WriteFileBytes(bad, InsertChunkBeforeData(MakeWav(1, 44100, 16, std::string(100, '\0')), RiffChunk("acid", std::string(20, '\0'))));
  const std::string badBytes = ReadFileBytes(bad);
  EXPECT_EQ(WriteWavLoopInfo(bad, beats, 60, 120, 4, 4, false, false), -3);
  EXPECT_EQ(ReadFileBytes(bad), badBytes);
  EXPECT_EQ(WriteWavLoopInfo(dir + "missing.wav", beats, 60, 120, 4, 4, false, false), -1);
  const std::string text = dir + "text.wav";
  WriteFileBytes(text, "not a wave file");
  EXPECT_EQ(WriteWavLoopInfo(text, beats, 60, 120, 4, 4, false, false), -1);
  EXPECT_EQ(ReadFileBytes(text), "not a wave file");
}

}  // namespace
}  // namespace vx::test
