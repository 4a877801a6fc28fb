/*
 * Checks the peak overview kept beside a wave file, in which one byte stands for 256 frames of
 * audio. The entry and count functions are tried first on bare blocks and sizes.
 * LoadOrBuildOvuFile is then run on whole files, and its result is compared with ReferenceOvu, a
 * separate and slower calculation of the same bytes. The audio module's state, the progress
 * display and the song file name source are shared by the whole process, so the fixture resets the
 * first before each test and removes the other two after it.
 */
#include "audio/formats/ovu_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "core/memory.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// The cast keeps the low 16 bits of a negative number, which are its two's complement form.
std::string Le16(std::initializer_list<int> v) {
  std::string s;
  for (int x : v) test::AppendLE(s, uint32_t(x), 2);
  return s;
}

// The pointer is valid only while the string lives and is not changed.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// For 16 and 24 bits an entry is the larger peak divided by 128: for 300 and -1000 it is 1000 /
// 128 = 7. For 8 bits, each half of the byte holds one side's peak divided by 8: the highest byte
// 0xA0 is 32 above the middle, so 4 in the upper half, and the lowest byte 0x40 is 64 below, so 8
// in the lower.
TEST(OvuEntries, FollowThePeakRules) {
  struct Case {
    const char* what;
    std::string block;
    int bits;
    uint8_t entry;
  } cases[] = {
      {"all -32768", Le16({-32768, -32768, -32768}), 16, 255},
      {"silent", Le16({0, 0, 0, 0}), 16, 0},
      {"one sample of 128", Le16({0, 128, 0}), 16, 1},
      {"one sample of 127", Le16({127}), 16, 0},
      {"negative peak wins", Le16({300, -1000}), 16, 7},
      {"24-bit rounds up", std::string("\x80\x7F\x00", 3), 24, 1},
      {"24-bit near full scale", std::string("\x80\xFF\x7F", 3), 24, 255},
      {"24-bit -1 stays", std::string("\x80\xFF\xFF", 3), 24, 0},
      {"8-bit positive", std::string("\x8A\xA0\x90", 3), 8, 0x40},
      {"8-bit negative", std::string("\x40\x64\x50", 3), 8, 0x08},
      {"8-bit full scale", std::string("\x00\xFF", 2), 8, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The length is passed in bytes, not in samples.
    const int64_t n = int64_t(c.block.size());
    const uint8_t e = c.bits == 16 ? OvuEntry16(U(c.block), n) : c.bits == 24 ? OvuEntry24(U(c.block), n)
                                                                              : OvuEntry8(U(c.block), n);
    EXPECT_EQ(e, c.entry);
  }
}

// A block is 256 frames, so 4,000 bytes of 16-bit stereo make 3.9 blocks and count as 4, while 767
// bytes of 8-bit mono make 2.99 and count as 2. An unsupported width or zero channels gives 0.
TEST(OvuEntries, CountsRoundUpExceptForEightBits) {
  EXPECT_EQ(OvuEntryCount(4000, 2, 16), 4);  // three blocks of 1,024 bytes and one of 928
  EXPECT_EQ(OvuEntryCount(1024, 1, 16), 2);
  EXPECT_EQ(OvuEntryCount(1025, 1, 16), 3);
  EXPECT_EQ(OvuEntryCount(767, 1, 24), 1);
  EXPECT_EQ(OvuEntryCount(767, 1, 8), 2);
  EXPECT_EQ(OvuEntryCount(255, 1, 8), 0);
  EXPECT_EQ(OvuEntryCount(4000, 1, 32), 0);
  EXPECT_EQ(OvuEntryCount(4000, 0, 16), 0);
}

// The overview as the format describes it, computed frame by frame.
std::vector<uint8_t> ReferenceOvu(const std::string& data, int channels, int bits) {
  const size_t bps = size_t(bits / 8), frameBytes = bps * channels, blockBytes = 256 * frameBytes;
  std::vector<uint8_t> out;
  for (size_t start = 0; start < data.size(); start += blockBytes) {
    const size_t end = std::min(data.size(), start + blockBytes);
    // An incomplete last block has no entry at 8 bits, in line with OvuEntryCount; the other
    // widths keep it.
    if (bits == 8 && end - start < blockBytes) break;
    // Both peaks start at 0, so a block lying wholly on one side of the middle has a peak of 0 for
    // the other side. All channels share the two peaks.
    int mx = 0, mn = 0;
    for (size_t i = start; i + bps <= end; i += bps) {
      const uint8_t* p = U(data) + i;
      int s;
      if (bits == 8) {
        s = int(p[0]) - 128;
      } else if (bits == 16) {
        s = int16_t(p[0] | p[1] << 8);
      } else {
        s = int16_t(p[1] | p[2] << 8);
        // The low byte rounds the upper 16 bits: 0x007F80 becomes 128 and gives entry 1. 0x7FFF is
        // left alone because adding one would overflow 16 bits, and -1 also stays.
        if (p[0] >= 0x80 && s != 0x7FFF && s != -1) ++s;
      }
      mx = std::max(mx, s);
      mn = std::min(mn, s);
    }
    if (bits == 8) {
      // Without this, 128 / 8 would be 16, and its low four bits are 0, so full scale would look
      // like silence.
      if (mn == -128) mn = -127;
      out.push_back(uint8_t(((mx / 8) & 15) << 4 | ((-mn / 8) & 15)));
    } else {
      // 32768 / 128 is 256, which becomes 0 in a byte; 32767 gives 255.
      if (mn == -32768) mn = -32767;
      out.push_back(uint8_t(std::max(-mn / 128, mx / 128)));
    }
  }
  return out;
}

class OvuFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAudioModule(); }
  // The progress hook may point at an object on a finished test's stack, so it must be cleared
  // before anything else builds an overview.
  void TearDown() override { SetOvuProgress(nullptr); SetOvuSongFileNameSource(nullptr); }
  std::vector<uint8_t> Load(const std::string& base, int32_t offset = 0, int32_t size = 0) {
    // The size goes in as the stored length, if one is given, and comes back as the length of the
    // returned buffer. The caller owns that buffer and releases it with GlobalFreeRec.
    uint8_t* p = LoadOrBuildOvuFile(base, size, offset);
    if (!p) return {};
    std::vector<uint8_t> v(p, p + size);
    GlobalFreeRec(p);
    return v;
  }
  std::string dir_ = test::MakeTempDir("ovu");
  test::MessageCatcher messages_;
};

TEST_F(OvuFileTest, BuiltOverviewMatchesTheFormatForEveryWidthAndLayout) {
  // A fixed seed gives the same audio on each run.
  std::mt19937 rng(7);
  struct Case {
    // 512 and 256 frames fill their blocks exactly; the other counts end in a partial block, which
    // the 8-bit cases must drop.
    int channels, bits, frames;
  } cases[] = {{1, 16, 512}, {2, 16, 1000}, {1, 24, 700}, {2, 24, 256}, {1, 8, 1000}, {2, 8, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits * 10 + c.channels);
    std::string data(size_t(c.frames) * c.channels * (c.bits / 8), '\0');
    for (char& b : data) b = char(rng() >> 24);
    // In the 16-bit stereo case this covers the first 1,333 bytes, more than the first block of
    // 1,024. High bytes there are at most 0x1F, so that entry cannot pass 62.
    for (size_t i = 0; i < data.size() / 3; ++i) data[i] = char(uint8_t(data[i]) >> 3);  // quieter start
    // Each width and channel pair has its own name, because an overview left by an earlier pass
    // would be returned instead of a new one.
    const std::string base = dir_ + "gen" + std::to_string(c.bits) + "_" + std::to_string(c.channels);
    test::WriteFileBytes(base + ".WAV", test::MakeWav(uint16_t(c.channels), 44100, uint16_t(c.bits), data,
                                                      test::RiffChunk("LIST", "abc")));
    const auto expected = ReferenceOvu(data, c.channels, c.bits);
    EXPECT_EQ(Load(base), expected);
    const std::string written = test::ReadFileBytes(base + ".OVU");
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);
  }
}

TEST_F(OvuFileTest, OverviewOfFilesFromTheOutsideToolMatches) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  struct Case {
    const char* args;
    int channels, bits;
  } cases[] = {{"-b 8 -c 1", 1, 8}, {"-b 16 -c 2", 2, 16}, {"-b 16 -c 1", 1, 16}, {"-b 24 -c 2", 2, 24}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string base = dir_ + "sox" + std::to_string(n++);
    const std::string cmd = "sox -n -r 22050 " + std::string(c.args) + " '" + base +
                            ".WAV' synth 0.3 sine 300-2000 vol 0.7 fade 0.1 0.3 0.1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    WaveFileInfoRec info{};
    ASSERT_TRUE(ReadWaveFileInfo(base + ".WAV", info, 0));
    // The offset is read from the header because sox writes a longer format chunk for 24-bit
    // files.
    const std::string data = test::ReadFileBytes(base + ".WAV").substr(size_t(info.DataOffset), size_t(info.DataSize));
    EXPECT_EQ(Load(base), ReferenceOvu(data, c.channels, c.bits));
  }
}

TEST_F(OvuFileTest, AnExistingOverviewIsReturnedAsItIs) {
  const std::string base = dir_ + "kept";
  test::WriteFileBytes(base + ".WAV", test::MakeWav(1, 44100, 16, std::string(5000, '\x40')));
  // The wave would give ten entries (5,000 / 512, rounded up), so three bytes coming back show
  // that the stored file is not checked against the audio.
  test::WriteFileBytes(base + ".OVU", "\x01\x02\x03");
  EXPECT_EQ(Load(base), (std::vector<uint8_t>{1, 2, 3}));
  test::WriteFileBytes(base + ".OVU", "");  // empty: rebuilt
  EXPECT_EQ(Load(base).size(), 10u);
  EXPECT_EQ(test::ReadFileBytes(base + ".OVU").size(), 10u);
}

TEST_F(OvuFileTest, OverviewInsideTheSongFileIsReadAtItsOffset) {
  const std::string base = dir_ + "song";
  test::WriteFileBytes(base + ".SEQ", "header" + std::string("\x09\x08\x07", 3) + "rest");
  // The six bytes of "header" are skipped and three are read. Without a name source, the song file
  // is the base name with .SEQ.
  EXPECT_EQ(Load(base, 6, 3), (std::vector<uint8_t>{9, 8, 7}));
  // The folder in this name does not exist; the song file is still found beside the base name.
  SetOvuSongFileNameSource([] { return std::string("/x/y/song.vxs"); });
  test::WriteFileBytes(base + ".vxs", "..\x05\x06");
  EXPECT_EQ(Load(base, 2, 2), (std::vector<uint8_t>{5, 6}));
}

TEST_F(OvuFileTest, NoWaveGivesNoOverview) {
  // 77 is a marker to show that a failed call leaves the caller's size unchanged.
  int32_t size = 77;
  EXPECT_EQ(LoadOrBuildOvuFile(dir_ + "nothing", size, 0), nullptr);
  EXPECT_EQ(size, 77);
  // Format tag 3 is floating point, which gets no overview even though the file has audio.
  test::WriteFileBytes(dir_ + "float.WAV", test::RiffWave(test::RiffChunk("fmt ", test::FormatPayload(3, 1, 8000, 32)) +
                                                           test::RiffChunk("data", std::string(4096, '\x3F'))));
  EXPECT_EQ(LoadOrBuildOvuFile(dir_ + "float", size, 0), nullptr);
  test::WriteFileBytes(dir_ + "nodata.WAV", test::RiffWave(test::RiffChunk("fmt ", test::FormatPayload(1, 1, 8000, 16))));
  EXPECT_EQ(LoadOrBuildOvuFile(dir_ + "nodata", size, 0), nullptr);
  EXPECT_FALSE(test::ReadFileBytes(dir_ + "nodata.OVU").size());
}

class CancelAfter : public TOvuProgress {
 public:
  explicit CancelAfter(int n) : left_(n) {}
  void Open(const std::string& caption) override { ++opened; }
  void Show() override {}
  void SetProgress(uint8_t p) override { last = p; }
  // Answers false n times and then true: with 2, the counter goes to 1, 0 and -1, so the third
  // question cancels.
  bool Canceled() override { return --left_ < 0; }
  void Close() override { ++closed; }
  int opened = 0, closed = 0, last = -1;

 private:
  int left_;
};

TEST_F(OvuFileTest, CancelLeavesTheRemainingEntriesAtZero) {
  const std::string base = dir_ + "loud";
  std::string data;
  // Four blocks of 256 samples, each peaking at 20,000, and 20,000 / 128 is 156.
  for (int i = 0; i < 256 * 4; ++i) data += Le16({i % 2 ? 20000 : -20000});
  test::WriteFileBytes(base + ".WAV", test::MakeWav(1, 44100, 16, data));
  CancelAfter progress(2);
  SetOvuProgress(&progress);
  EXPECT_EQ(Load(base), (std::vector<uint8_t>{156, 156, 0, 0}));
  EXPECT_EQ(progress.opened, 1);
  EXPECT_EQ(progress.closed, 1);
  // 75 is three blocks of four: progress for the third was reported, although its entry stayed 0.
  EXPECT_EQ(progress.last, 75);
  CancelAfter never(100);
  SetOvuProgress(&never);
  int32_t size = 0;
  EXPECT_EQ(LoadOrBuildOvuFile(dir_ + "missing", size, 0), nullptr);
  EXPECT_EQ(never.closed, 1);  // closed on the failing path too
}

TEST_F(OvuFileTest, AppendedPeaksUseTheSongWidth) {
  uint8_t ovu[3] = {0xEE, 0xEE, 0xEE};
  const std::string loud = Le16({0, -32768, 5});
  // The 2 counts the entries including the new one, so the peak goes to index 1 and index 0 keeps
  // its filler. The 3 is the number of samples.
  AppendOvuPeaks(loud.data(), ovu, 2, 3);
  EXPECT_EQ(ovu[1], 255);
  EXPECT_EQ(ovu[0], 0xEE);
  // The sample width is not an argument of AppendOvuPeaks; it comes from this shared setting.
  SetSongAudioFormat(44100, 24);
  std::string s24(256 * 3, '\0');
  // Byte 300 begins sample 100. Its value rounds up to 128, so the entry is 1 only if a count of 0
  // really covers 256 samples.
  s24[300] = '\x80';
  s24[301] = '\x7F';
  AppendOvuPeaks(s24.data(), ovu, 3, 0);  // 256 samples
  EXPECT_EQ(ovu[2], 1);
}

}  // namespace
}  // namespace vx
