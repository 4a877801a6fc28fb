/*
 * Checks how TBeatMapStretch gets its audio and when it trusts the .bt1 sidecar beside a WAV. A
 * first load parses the WAV and writes the sidecar; a later load can use that record and skip the
 * parse, unless the record is out of range, disagrees with the file or is older than the audio.
 * The tests therefore load once to create a sidecar, spoil or age one of the two files, and load
 * again with a fresh object. Partial loading depends on that order too, as it needs the sidecar to
 * exist.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/beatmap/beatmap_stretch.h"
#include "tests/audio/beatmap/beatmap_test_files.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool Load(TBeatMapStretch& b, const std::string& wav) {
  return b.ReadAndParseInWAVFile(wav, 0, 120, 120, 0, 480, 0, true);
}

TEST(BeatMapSources, ValidSidecarSparesTheParseAndIsRewrittenWhenDeleted) {
  const std::string dir = test::FreshDir("side");
  const std::string wav = dir + "/loop.wav";
  test::WriteWav16(wav, test::Sine(22050, 2, 440, 8000), 2, 44100);
  TBeatMapStretch b;
  ASSERT_TRUE(Load(b, wav));
  ASSERT_TRUE(fs::exists(dir + "/loop.bt1"));
  const auto side = ReadAll(dir + "/loop.bt1");
  ASSERT_EQ(side.size(), size_t(kSidecarBytes));
  const TBeatTempoRec r = DecodeBeatTempoRec(side.data());
  EXPECT_EQ(r.Version, 2);
  // Counted in frames, not samples: the stereo file holds 44,100 values but 22,050 frames.
  EXPECT_EQ(r.WAVDataSizeSampFrames, 22050u);
  EXPECT_EQ(r.WAVNumChans, 2);
  EXPECT_EQ(r.WAVDataOffset, 44);
  // Spoil the RIFF tag: only a load through the sidecar still succeeds.
  {
    // Opening for both reading and writing keeps the contents and overwrites the first four bytes;
    // opening for writing alone would empty the file.
    std::fstream f(wav, std::ios::binary | std::ios::in | std::ios::out);
    f.write("JUNK", 4);
  }
  TBeatMapStretch c;
  ASSERT_TRUE(Load(c, wav));
  EXPECT_EQ(c.SrcAudioNumSamps, 22050);
  EXPECT_TRUE(c.SrcIsStereo);
  fs::remove(dir + "/loop.bt1");
  TBeatMapStretch d;
  EXPECT_FALSE(Load(d, wav)) << "a parse of the spoiled file must fail";
  test::WriteWav16(wav, test::Sine(1000, 1, 440, 8000), 1, 22050);
  // The object whose load has just failed is used again, so a failure must leave it able to load.
  // The new sidecar must carry the new rate, not the old 44100.
  ASSERT_TRUE(Load(d, wav));
  EXPECT_EQ(DecodeBeatTempoRec(ReadAll(dir + "/loop.bt1").data()).WAVSampRate, 22050u);
  fs::remove_all(dir);
}

TEST(BeatMapSources, SidecarsOutOfRangeOrDisagreeingAreIgnored) {
  const std::string dir = test::FreshDir("bad");
  const std::string wav = dir + "/riff.wav";
  test::WriteWav16(wav, test::Sine(44100, 1, 220, 8000), 1, 44100);
  TBeatMapStretch b;
  ASSERT_TRUE(Load(b, wav));
  const auto good = DecodeBeatTempoRec(ReadAll(dir + "/riff.bt1").data());
  // Each case changes one field of a good record, so a rejection can be put down to that field.
  struct Case {
    const char* what;
    void (*spoil)(TBeatTempoRec&);
  } cases[] = {
      {"version 1", [](TBeatTempoRec& r) { r.Version = 1; }},
      {"24-bit", [](TBeatTempoRec& r) { r.WAVBitsPerSamp = 24; }},
      {"three channels", [](TBeatTempoRec& r) { r.WAVNumChans = 3; }},
      {"192 kHz", [](TBeatTempoRec& r) { r.WAVSampRate = 192000; }},
      {"rate differs from the WAV", [](TBeatTempoRec& r) { r.WAVSampRate = 22050; }},
      {"size differs from the WAV", [](TBeatTempoRec& r) { r.WAVDataSizeSampFrames *= 4; }},
  };
  for (const auto& c : cases) {
    TBeatTempoRec r = good;
    c.spoil(r);
    const auto bytes = EncodeBeatTempoRec(r);
    std::ofstream(dir + "/riff.bt1", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), kSidecarBytes);
    TBeatMapStretch t;
    // IsWaveParseNecessary takes no path and works from this member. It is asked before Load,
    // because Load replaces the spoiled sidecar with a good one.
    t.InWAVFileName = wav;
    EXPECT_TRUE(t.IsWaveParseNecessary(0)) << c.what;
    ASSERT_TRUE(Load(t, wav)) << c.what;
    EXPECT_EQ(t.SrcAudioNumSamps, 44100) << c.what;
    EXPECT_EQ(DecodeBeatTempoRec(ReadAll(dir + "/riff.bt1").data()).WAVSampRate, 44100u) << c.what << ": rewritten";
  }
  fs::remove_all(dir);
}

// A sidecar older than the audio it describes is made again when sidecars may
// be made: the audio is the WAV, or, when only that is kept, the WMA or MP3.
TEST(BeatMapSources, ASidecarOlderThanTheAudioIsParsedAgain) {
  struct Case {
    const char* what;
    const char* audio;  // the file kept beside the sidecar
    // Seconds before now, so the larger number is the older file.
    int audioAgeSeconds, sidecarAgeSeconds;
    bool allow, parse;
  } cases[] = {
      {"WAV newer", ".wav", 100, 1000, true, true},
      {"WAV older", ".wav", 1000, 100, true, false},
      {"only the WMA, newer", ".wma", 100, 1000, true, true},
      {"only the MP3, newer", ".mp3", 100, 1000, true, true},
      {"only the MP3, older", ".mp3", 1000, 100, true, false},
      {"WMA newer, sidecars not made", ".wma", 100, 1000, false, false},
  };
  for (const auto& c : cases) {
    const std::string dir = test::FreshDir("age");
    const std::string wav = dir + "/riff.wav";
    test::WriteWav16(wav, test::Sine(4410, 1, 220, 8000), 1, 44100);
    TBeatMapStretch b;
    ASSERT_TRUE(Load(b, wav)) << c.what;
    ASSERT_TRUE(fs::exists(dir + "/riff.bt1")) << c.what;
    const std::string audio = dir + "/riff" + c.audio;
    // The sidecar was made from the WAV, which is now removed so that the compressed file is the
    // one left to compare with. Its contents are a placeholder word, so the answer has to come
    // from its name and date.
    if (audio != wav) {
      std::ofstream(audio, std::ios::binary) << "compressed";
      fs::remove(wav);
    }
    const auto now = fs::file_time_type::clock::now();
    // Both times are set outright, since files written moments apart would be too close to compare
    // reliably.
    fs::last_write_time(audio, now - std::chrono::seconds(c.audioAgeSeconds));
    fs::last_write_time(dir + "/riff.bt1", now - std::chrono::seconds(c.sidecarAgeSeconds));
    TBeatMapStretch t;
    t.InWAVFileName = wav;
    // When sidecars may not be made, an outdated one is still accepted: the last case expects no
    // parse although the audio is newer.
    t.AllowBT0Generation = c.allow;
    EXPECT_EQ(t.IsWaveParseNecessary(0), c.parse) << c.what;
    fs::remove_all(dir);
  }
}

// A sidecar that places the audio past the end of a file no longer read as a
// WAV (its claimed size within the margin of the file's) loads nothing and
// fails, rather than asking for a buffer of a negative size.
TEST(BeatMapSources, SidecarDataPastTheFilesEndLoadsNothing) {
  const std::string dir = test::FreshDir("past");
  const std::string wav = dir + "/riff.wav";
  std::ofstream(wav, std::ios::binary) << std::string(100, 'x');
  TBeatTempoRec r;
  r.Version = 2;
  // The record claims 200 + 1 x 2 = 202 bytes for a file of 100. The sound would start 100 bytes
  // past the end, so the length left for it comes out as -100.
  r.WAVSampRate = 8000;
  r.WAVDataSizeSampFrames = 1;
  r.WAVDataOffset = 200;
  r.WAVBitsPerSamp = 16;
  r.WAVNumChans = 1;
  const auto bytes = EncodeBeatTempoRec(r);
  std::ofstream(dir + "/riff.bt1", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), kSidecarBytes);
  TBeatMapStretch b;
  EXPECT_FALSE(Load(b, wav));
  EXPECT_TRUE(b.SrcAudio.empty());
  fs::remove_all(dir);
}

TEST(BeatMapSources, ShortDataLoadsWhatIsThereWithTheMessage) {
  // Static, so that the lambda can reach it without a capture.
  static std::string shown;
  BeatMapFlashMessage = [](const std::string& t, int32_t) { shown = t; };
  const std::string dir = test::FreshDir("short");
  const std::string wav = dir + "/cut.wav";
  // The last argument makes the header promise more sound than the 3,000 samples that follow.
  test::WriteWav16(wav, std::vector<int16_t>(3000, 500), 1, 44100, 9000);
  TBeatMapStretch b;
  ASSERT_TRUE(Load(b, wav));
  EXPECT_EQ(b.SrcAudioNumSamps, 3000);
  EXPECT_NE(shown.find("cut.wav is shorter than expected"), std::string::npos) << shown;
  // The hook is global and would otherwise stay in place for later tests.
  BeatMapFlashMessage = nullptr;
  fs::remove_all(dir);
}

TEST(BeatMapSources, PartialLoadingNeedsASidecarAndReadsTheSegment) {
  const std::string dir = test::FreshDir("part");
  const std::string wav = dir + "/phrase.wav";
  std::vector<int16_t> ramp(44100);
  // Up to index 29,999 a sample's value is its own position, so a value read back tells which
  // frame it came from. The remainder keeps the values within 16 bits.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i % 30000);
  test::WriteWav16(wav, ramp, 1, 44100);
  TBeatMapStretch b;
  // Without a sidecar the open fails; it does not fall back to parsing the WAV.
  EXPECT_FALSE(b.PartialLoadingOpen(wav, 120, 120, 1200, 0, 4800, 0, false));
  TBeatMapStretch loader;
  ASSERT_TRUE(Load(loader, wav));  // writes the sidecar
  ASSERT_TRUE(b.PartialLoadingOpen(wav, 120, 120, 1200, 0, 4800, 0, false));
  std::vector<float> out(100);
  // Tick 1,200 at 120 BPM and 1,200 ticks a beat is half a second.
  ASSERT_EQ(b.PartialLoadingFloat(out.data(), 1200, 100), 100);
  // Half a second at 44100 Hz is frame 22,050, whose value is the same number. The floats are
  // scaled by 1 / 32768, so multiplying restores it.
  EXPECT_NEAR(out[0] * 32768, 22050, 0.5);
  EXPECT_NEAR(out[99] * 32768, 22149, 0.5);
  fs::remove_all(dir);
}

TEST(BeatMapSources, NormaliseRaisesAQuietFileToHalfADecibelBelowFull) {
  const std::string dir = test::FreshDir("norm");
  const std::string quiet = dir + "/quiet.wav", tiny = dir + "/tiny.wav";
  // 48,000 samples take 96,000 bytes, enough to be normalised, while the tiny file has 2,000 and
  // falls under the limit.
  test::WriteWav16(quiet, test::Sine(48000, 1, 100, 32767 * 0.5012), 1, 44100);  // -6 dB
  test::WriteWav16(tiny, test::Sine(1000, 1, 100, 8000), 1, 44100);
  NormalizeAWavFile(quiet);
  NormalizeAWavFile(tiny);
  TBeatMapStretch b;
  ASSERT_TRUE(b.ReadAndParseInWAVFileRaw(quiet, 0, 120, 120, 0, 480, 0, false));
  int peak = 0;
  for (int16_t s : b.SrcAudio) peak = std::max(peak, std::abs(int(s)));
  // A peak of -0.5 dB is about 30,935 out of 32,768, up from about 16,423 in the quiet file.
  EXPECT_NEAR(20 * std::log10(peak / 32768.0), -0.5, 0.05);
  ASSERT_TRUE(b.ReadAndParseInWAVFileRaw(tiny, 0, 120, 120, 0, 480, 0, false));
  peak = 0;
  for (int16_t s : b.SrcAudio) peak = std::max(peak, std::abs(int(s)));
  EXPECT_NEAR(peak, 8000, 1) << "under 88,204 bytes the file is left alone";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vx
