/*
 * Builds WAV files in memory, writes them to a temporary directory and checks what the readers and
 * writers make of them. ReadWaveFileInfo fills a WaveFileInfoRec from a given start offset and
 * also sets the global WaveFileVars.WaveIsPCM; ParseWaveFileFields is stricter and fails where
 * there is no data chunk. Errors are checked through the message list that MessageCatcher shares
 * across a test, so loops clear it before a call whose messages they count. Files being created
 * take their format from global audio settings, which have to be set before the create call.
 */
#include "audio/base/wave_file.h"

#include "song/wave_event.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "core/file_system.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

using test::RiffChunk;
using test::MakeWav;
using test::MessageCatcher;

// The tests change the global song, stream and mixdown settings, so the module is reset on both
// sides of a test to keep one test's format out of the next.
class WaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAudioModule(); }
  void TearDown() override { ResetAudioModule(); }
  // Returns the full path for passing straight to a reader. The name is appended without a
  // separator, so dir_ has to end with one.
  std::string Write(const std::string& name, const std::string& bytes) {
    test::WriteFileBytes(dir_ + name, bytes);
    return dir_ + name;
  }
  std::string dir_ = test::MakeTempDir("wav");
  MessageCatcher messages_;
};

TEST_F(WaveFileTest, ReadsTheFormatAndDataPositionOfAFileWithExtraChunks) {
  const std::string data(4000, '\x11');
  const std::string path =
      Write("a.wav", MakeWav(2, 48000, 16, data, RiffChunk("LIST", std::string(7, 'x')) + RiffChunk("junk", "")));
  WaveFileInfoRec info{};
  ASSERT_TRUE(ReadWaveFileInfo(path, info, 0));
  EXPECT_EQ(info.Channels, 2);
  EXPECT_EQ(info.SampleRate, 48000);
  EXPECT_EQ(info.Bits, 16);
  EXPECT_EQ(info.FormatTag, 1);
  EXPECT_TRUE(WaveFileVars.WaveIsPCM);
  EXPECT_EQ(info.DataSize, 4000);
  EXPECT_EQ(info.FileSize, uint32_t(FileSizeOf(path)));
  EXPECT_EQ(info.FormatDataOffset, 20u);
  EXPECT_EQ(info.FormatSize, 16u);
  // Adds up to 68: the RIFF header (12), the format chunk with its header (24), LIST (8 + 7 + 1
  // pad), the empty junk chunk (8) and the header of the data chunk (8).
  EXPECT_EQ(info.DataOffset, 12 + 24 + 16 + 8 + 8);  // the 7-byte LIST takes 16 with its pad
  EXPECT_TRUE(messages_.Texts().empty());
}

TEST_F(WaveFileTest, ReadsAWaveThatStartsInsideAnotherFile) {
  const std::string path = Write("song.seq", std::string(100, 'S') + MakeWav(1, 22050, 24, std::string(300, '\0')));
  WaveFileInfoRec info{};
  ASSERT_TRUE(ReadWaveFileInfo(path, info, 100));
  // Offsets count from the start of the outer file, not from the embedded RIFF tag, so a caller
  // can seek to them directly.
  EXPECT_EQ(info.DataOffset, 100 + 44);
  EXPECT_EQ(info.DataSize, 300);
  EXPECT_EQ(info.Bits, 24);
}

TEST_F(WaveFileTest, NonPcmFilesAreReadAndClearThePcmFlag) {
  for (uint16_t tag : {uint16_t(3), uint16_t(0xFFFE)}) {
    const std::string path = Write("f.wav", test::RiffWave(RiffChunk("fmt ", test::FormatPayload(tag, 1, 8000, 32)) +
                                                           RiffChunk("data", std::string(8, '\0'))));
    WaveFileInfoRec info{};
    ASSERT_TRUE(ReadWaveFileInfo(path, info, 0));
    EXPECT_FALSE(WaveFileVars.WaveIsPCM);
    // The cast keeps the comparison unsigned: held in a signed 16-bit field, 0xFFFE would compare
    // as -2.
    EXPECT_EQ(uint16_t(info.FormatTag), tag);
  }
}

// One damaged file with its expected outcome. A message and a true result can go together: a file
// without a data chunk is reported, yet its format is still read.
struct BadWav {
  const char* what;
  std::string bytes;
  int message;  // the catalogue's text; 0: `fault` after the file's name
  bool result;
  const char* fault = "";
};

// Most cases patch one field of a valid file by its byte offset: 16 is the size of the format
// chunk, 22 the channels, 24 the sample rate and 34 the bits. The rest of the header stays valid,
// so the message can be traced to that field.
std::vector<BadWav> BadWavs() {
  const std::string good = MakeWav(1, 44100, 16, std::string(64, '\x01'));
  auto with = [&](size_t at, uint32_t v) {
    std::string s = good;
    test::PutLE32At(s, at, v);
    return s;
  };
  auto with16 = [&](size_t at, uint16_t v) {
    std::string s = good;
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8);
    return s;
  };
  std::string noData = test::RiffWave(RiffChunk("fmt ", test::FormatPayload(1, 2, 8000, 8)));
  // Puts a junk chunk between the format chunk, which ends at byte 36, and the data. It claims
  // 0x0FFFFFF0 bytes but holds 4. The RIFF size is then corrected for the 12 added bytes, which
  // leaves the junk size as the sole fault.
  std::string hugeJunk = good;
  hugeJunk.insert(36, std::string("junk") + std::string("\xF0\xFF\xFF\x0F", 4) + "abcd");
  test::PutLE32At(hugeJunk, 4, uint32_t(hugeJunk.size() - 8));
  // A format chunk of 10 bytes cannot hold the 16 bytes of the basic format fields.
  std::string shortFmt = test::RiffWave(RiffChunk("fmt ", std::string(10, '\x01')) + RiffChunk("data", "ab"));
  return {
      {"fmt size past the end", with(16, 0x7FFFFFFF), 996, false},
      // Fields refused before any arithmetic, named with the file.
      {"zero channels", with16(22, 0), 0, false, ": its header gives no channels."},
      {"zero rate", with(24, 0), 0, false, ": its header gives a sample rate of 0."},
      {"absurd rate", with(24, 0x7FFFFFFF), 0, false,
       ": its header gives 2147483647 samples a second in 1 channel of 16 bits, which this program cannot read."},
      {"a rate of 2 GHz", with(24, 2097163025u), 0, false,
       ": its header gives 2097163025 samples a second in 1 channel of 16 bits, which this program cannot read."},
      {"a block past 16 bits", with16(22, 40000), 0, false,
       ": its header gives 40000 channels of 16 bits, more than a WAV file can hold."},
      {"zero bits", with16(34, 0), 0, false,
       ": its header gives 44100 samples a second in 1 channel of 0 bits, which this program cannot read."},
      {"format chunk too short", shortFmt, 991, false},
      {"truncated in the format chunk", good.substr(0, 30), 996, false},
      {"eleven bytes", good.substr(0, 11), 990, false},
      {"not RIFF", "RIFX" + good.substr(4), 990, false},
      {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12), 990, false},
      {"a chunk runs past its parent", hugeJunk, 1514, false},
      {"no data chunk", noData, 1514, true},
  };
}

TEST_F(WaveFileTest, DamagedFilesGiveTheirMessageAndNoCrash) {
  for (const BadWav& c : BadWavs()) {
    SCOPED_TRACE(c.what);
    MessageCatcher::Texts().clear();
    const std::string path = Write("bad.wav", c.bytes);
    WaveFileInfoRec info{};
    EXPECT_EQ(ReadWaveFileInfo(path, info, 0), c.result);
    // Checked before ParseWaveFileFields runs, since messages from that call would go into the
    // same list.
    ASSERT_EQ(MessageCatcher::Texts().size(), 1u);
    EXPECT_EQ(MessageCatcher::Texts()[0], c.message ? PS(c.message) : path + c.fault);
    TWaveFileFields fields;
    // A marker no real size can equal, so a partly filled record would show up after the failed
    // parse.
    fields.WaveDataSize = -7;
    EXPECT_FALSE(ParseWaveFileFields(path, fields));
    EXPECT_EQ(fields.WaveDataSize, -7);  // nothing filled
  }
}

TEST_F(WaveFileTest, FileCutShortIsReadUpToItsEndWithAMessage) {
  const std::string good = MakeWav(1, 44100, 16, std::string(64, '\x01'));
  auto with = [&](size_t at, uint32_t v) {
    std::string s = good;
    test::PutLE32At(s, at, v);
    return s;
  };
  // DataSize is what the file really holds after its 44-byte header, whatever the header claims. A
  // file cut to 60 bytes has 60 - 44 = 16 bytes of sound left.
  struct TCase {
    const char* What;
    std::string Bytes;
    int32_t DataSize;
  };
  const TCase cases[] = {
      {"RIFF size past the end", with(4, 1000), 64},
      {"data size past the end", with(40, 65), 64},
      {"data size 4 GiB", with(40, 0xFFFFFFF0u), 64},
      {"recording cut in the data", good.substr(0, 60), 16},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string path = Write("cut.wav", c.Bytes);
    MessageCatcher::Texts().clear();
    WaveFileInfoRec info{};
    ASSERT_TRUE(ReadWaveFileInfo(path, info, 0));
    EXPECT_EQ(info.DataSize, c.DataSize);
    EXPECT_EQ(info.DataOffset, 44);
    EXPECT_EQ(info.Channels, 1);
    // The whole list is compared, so a second message for the same file would fail the test too.
    EXPECT_EQ(MessageCatcher::Texts(), std::vector<std::string>{PS(12) + ": " + path});
    MessageCatcher::Texts().clear();
    TWaveFileFields fields;
    ASSERT_TRUE(ParseWaveFileFields(path, fields));
    EXPECT_EQ(fields.WaveDataSize, c.DataSize);
    EXPECT_EQ(fields.FileSize, int32_t(c.Bytes.size()));
    EXPECT_EQ(MessageCatcher::Texts(), std::vector<std::string>{PS(12) + ": " + path});
  }
}

TEST_F(WaveFileTest, FilesBeyondTheThirtyTwoBitFieldsAreRefusedAsTooLarge) {
  // Sparse files: a recording of 3 GB and one of 4.5 GB whose sizes wrapped
  // or were capped by the writer. The data chunk is at offset 36 in each.
  struct TCase {
    const char* What;
    int64_t Size;
    uint32_t RiffSize, DataSize;
  };
  // The 3 GB sizes fit 32 unsigned bits but not 32 signed ones. The wrapped sizes look harmless:
  // 4831838208 - 44 modulo 2^32 is 536870868, about 512 MB, so the header alone does not show that
  // the file is too large.
  const TCase cases[] = {
      {"3 GB", 3LL << 30, uint32_t((3LL << 30) - 8), uint32_t((3LL << 30) - 44)},
      {"4.5 GB, sizes capped", (9LL << 30) / 2, 0xFFFFFFFFu, 0xFFFFFFFFu - 36},
      {"4.5 GB, sizes wrapped", (9LL << 30) / 2, uint32_t(((9LL << 30) / 2 - 8) & 0xFFFFFFFF),
       uint32_t(((9LL << 30) / 2 - 44) & 0xFFFFFFFF)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string head = MakeWav(2, 44100, 16, "");
    test::PutLE32At(head, 4, c.RiffSize);
    test::PutLE32At(head, 40, c.DataSize);
    const std::string path = Write("big.wav", head);
    // Extends the 44-byte head to the full length without writing the sound; the added part reads
    // as zeros.
    ASSERT_EQ(::truncate(path.c_str(), c.Size), 0);
    const std::string expected = path + ": too large to read (more than 2 GB of sound or 4 GB in all)";
    MessageCatcher::Texts().clear();
    WaveFileInfoRec info{};
    EXPECT_FALSE(ReadWaveFileInfo(path, info, 0));
    EXPECT_EQ(MessageCatcher::Texts(), std::vector<std::string>{expected});
    MessageCatcher::Texts().clear();
    TWaveFileFields fields;
    EXPECT_FALSE(ParseWaveFileFields(path, fields));
    EXPECT_EQ(MessageCatcher::Texts(), std::vector<std::string>{expected});
  }
}

TEST_F(WaveFileTest, FileWithoutDataFillsOnlyTheFormat) {
  const std::string path = Write("nd.wav", test::RiffWave(RiffChunk("fmt ", test::FormatPayload(1, 2, 8000, 8))));
  WaveFileInfoRec info{};
  // Stays in place after the call, which shows that DataSize is left alone when there is no data
  // chunk. A caller must therefore set it beforehand or not rely on it.
  info.DataSize = 1234;
  ASSERT_TRUE(ReadWaveFileInfo(path, info, 0));
  EXPECT_EQ(info.Channels, 2);
  EXPECT_EQ(info.SampleRate, 8000);
  EXPECT_EQ(info.Bits, 8);
  EXPECT_EQ(info.DataSize, 1234);
  MessageCatcher::Texts().clear();
  TWaveFileFields fields;
  EXPECT_FALSE(ParseWaveFileFields(path, fields));
  // ReadWaveFileInfo reports message 1514 for this same file, so a caller of ParseWaveFileFields
  // has just the false result to go by.
  EXPECT_TRUE(MessageCatcher::Texts().empty());  // silent
}

TEST_F(WaveFileTest, MissingAndEmptyFilesShowTheOpenErrorWithTheName) {
  WaveFileInfoRec info{};
  EXPECT_FALSE(ReadWaveFileInfo(dir_ + "none.wav", info, 0));
  EXPECT_TRUE(messages_.Saw(PS(989) + ": " + dir_ + "none.wav"));
  const std::string empty = Write("empty.wav", "");
  EXPECT_FALSE(ReadWaveFileInfo(empty, info, 0));
  TWaveFileFields fields;
  EXPECT_FALSE(ParseWaveFileFields(empty, fields));
  // The text for the empty file has no space after the colon, unlike the one for the missing file
  // above.
  EXPECT_TRUE(messages_.Saw(PS(989) + ":" + empty));
}

TEST_F(WaveFileTest, UnfinishedHeaderTakesTheRestOfTheFileAsData) {
  std::string wav = MakeWav(1, 44100, 16, std::string(500, '\x02'));
  // Zero in both size fields is the header of a recording that was never closed.
  test::PutLE32At(wav, 4, 0);
  test::PutLE32At(wav, 40, 0);
  const std::string path = Write("rec.wav", wav);
  TWaveFileFields fields;
  ASSERT_TRUE(ParseWaveFileFields(path, fields));
  // With a data size of 0 the length comes from the file itself: 544 - 44 = 500.
  EXPECT_EQ(fields.WaveDataSize, 500);
  EXPECT_EQ(fields.FileDataOffset, 44);
  EXPECT_EQ(fields.FileSize, 544);
  WaveFileInfoRec info{};
  ASSERT_TRUE(ReadWaveFileInfo(path, info, 0));
  // The two readers differ here on purpose of the check: ReadWaveFileInfo passes on the 0 from the
  // header and does not work out the real length.
  EXPECT_EQ(info.DataSize, 0);
}

TEST_F(WaveFileTest, RegionRecordTakesTheFileAndForgetsAnEarlierRegion) {
  const std::string path = Write("r.wav", MakeWav(1, 44100, 16, std::string(100, '\x03')));
  TWaveEvent w;
  w.FileOffset = 40;
  w.MS = 9;
  // With true, the region already in the record (FileOffset and MS) survives while the fields
  // describing the file are replaced.
  GetWaveFileInfo(path, w, true);
  EXPECT_EQ(w.WaveDataSize, 100);
  EXPECT_EQ(w.FileSize, 144);
  EXPECT_EQ(w.FileDataOffset, 44);
  EXPECT_EQ(w.FileOffset, 40);  // kept
  EXPECT_EQ(w.MS, 9);
  EXPECT_EQ(w.TempFileName, path);
  GetWaveFileInfo(path, w, false);  // held a region: cleared first
  EXPECT_EQ(w.FileOffset, 0);
  EXPECT_EQ(w.MS, 0);
  EXPECT_EQ(w.WaveDataSize, 100);
  TWaveEvent untouched;
  untouched.MS = 5;
  // A file that cannot be read leaves the record as it was. Even with false, the earlier region is
  // not cleared.
  GetWaveFileInfo(dir_ + "missing.wav", untouched, false);
  EXPECT_EQ(untouched.MS, 5);
  EXPECT_TRUE(untouched.TempFileName.empty());
}

TEST_F(WaveFileTest, CreatedFilesReadBackInEveryFormat) {
  struct Case {
    int32_t rate;
    uint8_t ioBits;
    int32_t bytes;
  } cases[] = {{44100, 16, 0}, {44100, 16, 2500}, {48000, 24, 3003}, {96000, 24, 999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // The song stays at 16 bits while the stream width varies, so the 24-bit cases show that a new
    // file takes its width from the stream.
    SetSongAudioFormat(c.rate, 16);
    SetAudioStreamFormat(c.ioBits, 1);
    const std::string path = dir_ + "new.wav";
    ASSERT_TRUE(CreateWaveFile(path, c.bytes));
    const std::string bytes = test::ReadFileBytes(path);
    // The header is 12 + (8 + 18) + 8 = 46 bytes, and an odd data size gets one pad byte: 3003
    // bytes of sound make a file of 46 + 3003 + 1 = 3050.
    ASSERT_EQ(bytes.size(), size_t(46 + c.bytes + (c.bytes & 1)));
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(12, 4), "fmt ");
    EXPECT_EQ(bytes[16], 18);  // 18-byte format record
    WaveFileInfoRec info{};
    ASSERT_TRUE(ReadWaveFileInfo(path, info, 0));
    EXPECT_EQ(info.Channels, 1);
    EXPECT_EQ(info.SampleRate, c.rate);
    EXPECT_EQ(info.Bits, c.ioBits);
    // The data size in the header leaves out the pad byte.
    EXPECT_EQ(info.DataSize, c.bytes);
    EXPECT_EQ(info.DataOffset, 46);
    EXPECT_EQ(bytes.find_first_not_of('\0', 46), std::string::npos);
  }
}

TEST_F(WaveFileTest, MixdownFileIsFixedAndPutInPlaceOnlyWhenClosed) {
  struct Case {
    uint8_t mode, bits;
    int32_t rate;
  } cases[] = {{1, 16, 44100}, {2, 16, 48000}, {1, 24, 22050}, {2, 24, 96000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode) * 100 + c.bits);
    // Channels come from RenderMode, bits from the song and the rate from MixdownSampleRate. The
    // song rate of 44100 and the 16-bit stereo stream differ from most cases, so a value taken
    // from the wrong setting would show.
    SetSongAudioFormat(44100, c.bits);
    SetAudioStreamFormat(16, 2);
    AudioMod.RenderMode = c.mode;
    WaveFileVars.MixdownSampleRate = c.rate;
    const std::string path = Write("mix.wav", "old contents");
    ASSERT_TRUE(CreateOutputWaveFile(path));
    // Bytes per frame: 2 channels of 24 bits give 6, so 1,000 frames are 6,000 bytes.
    const int32_t frame = c.mode * c.bits / 8;
    const std::string data(size_t(frame) * 1000, '\x05');
    ASSERT_TRUE(WaveFileVars.MixdownFile.Write(data.data(), data.size()));
    // The sound has been written by now, yet the target path still holds its old contents. An
    // abandoned mixdown thus does not cost the user the earlier file.
    EXPECT_EQ(test::ReadFileBytes(path), "old contents");
    ASSERT_TRUE(CloseOutputWaveFile());
    WaveFileInfoRec info{};
    ASSERT_TRUE(ReadWaveFileInfo(path, info, 0));
    EXPECT_EQ(info.Channels, c.mode);
    EXPECT_EQ(info.SampleRate, c.rate);
    EXPECT_EQ(info.Bits, c.bits);
    EXPECT_EQ(info.DataSize, int32_t(data.size()));
    // Where sox is installed, the header is also read by a program that shares no code with the
    // reader under test.
    if (test::HaveSox()) {
      EXPECT_EQ(test::Soxi("-r", path), c.rate);
      EXPECT_EQ(test::Soxi("-c", path), c.mode);
      EXPECT_EQ(test::Soxi("-b", path), c.bits);
      EXPECT_EQ(test::Soxi("-s", path), 1000);
    }
  }
}

TEST_F(WaveFileTest, AgreesWithTheOutsideToolOnFilesItWrote) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  struct Case {
    const char* args;
    int bits;
  } cases[] = {
      {"-r 8000 -b 8 -c 1", 8},          {"-r 22050 -b 8 -c 2", 8},     {"-r 44100 -b 16 -c 1", 16},
      {"-r 48000 -b 16 -c 2", 16},       {"-r 44100 -b 24 -c 1", 24},   {"-r 96000 -b 24 -c 2", 24},
      {"-r 44100 -e floating-point -b 32 -c 1", 32}, {"-r 48000 -e floating-point -b 32 -c 2", 32},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string plain = dir_ + "sox" + std::to_string(n++) + ".wav";
    ASSERT_EQ(std::system(("sox -n " + std::string(c.args) + " '" + plain + "' synth 0.37 sine 440").c_str()), 0);
    // The same file again with an odd-sized chunk before its data.
    const std::string extra = plain + ".list.wav";
    test::WriteFileBytes(extra, test::InsertChunkBeforeData(test::ReadFileBytes(plain),
                                                            RiffChunk("LIST", "INFOISFT\x03\0\0\0abc")));
    for (const std::string& path : {plain, extra}) {
      WaveFileInfoRec info{};
      ASSERT_TRUE(ReadWaveFileInfo(path, info, 0));
      EXPECT_EQ(info.SampleRate, test::Soxi("-r", path));
      EXPECT_EQ(info.Channels, test::Soxi("-c", path));
      EXPECT_EQ(info.Bits, c.bits);
      // Divides by the bytes per frame, because soxi counts a stereo pair as one sample.
      EXPECT_EQ(info.DataSize / (info.Channels * info.Bits / 8), test::Soxi("-s", path));
      // The flag follows the format tag, not the width: a 24-bit file whose tag is anything but 1
      // has to clear it.
      EXPECT_EQ(WaveFileVars.WaveIsPCM, c.bits != 32 && info.FormatTag == 1);
    }
  }
  EXPECT_TRUE(messages_.Texts().empty());
}

TEST_F(WaveFileTest, CopiesKeepTheDateAndNeverCopyAFileOntoItself) {
  const std::string src = Write("src.wav", std::string(200000, 'q'));
  // Gives the source an old date, so a copy that merely got the time of writing would not match
  // it.
  SetFileDate(src, PackFileDate(1000000000));
  const std::string dst = Write("dst.wav", "previous");
  CopyFileKeepDate(src, dst);
  EXPECT_EQ(test::ReadFileBytes(dst), test::ReadFileBytes(src));
  EXPECT_EQ(GetFileDate(dst), GetFileDate(src));
  // Opening the target for writing would empty the source before it was read, so the check has to
  // recognise the same file behind a different path.
  CopyFileKeepDate(src, dir_ + "./src.wav");  // the same file by another name
  EXPECT_EQ(test::ReadFileBytes(src).size(), 200000u);
  // The copy fails on the missing source before it touches the target, which keeps its 200,000
  // bytes.
  EXPECT_FALSE(CopyFileBlocks(dir_ + "missing.wav", dst));
  EXPECT_EQ(test::ReadFileBytes(dst).size(), 200000u);
}

TEST_F(WaveFileTest, FormatCodesAndWidening) {
  EXPECT_EQ(BitsToAudioFormatCode(16, 9), 1);
  EXPECT_EQ(BitsToAudioFormatCode(24, 9), 2);
  EXPECT_EQ(BitsToAudioFormatCode(32, 9), 3);
  // The second argument comes back for a width that has no code of its own.
  EXPECT_EQ(BitsToAudioFormatCode(8, 7), 7);
  const uint8_t block[] = {0x34, 0x12, 0xFE, 0xFF};
  uint8_t out[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(WidenBlockTo24Bit(block, 4, out, 6), -1);  // 16-bit song
  SetSongAudioFormat(44100, 24);
  EXPECT_EQ(WidenBlockTo24Bit(block, 4, out, 5), -1);  // no room
  // A zero low byte goes in front of each 16-bit sample, which multiplies it by 256: 0x1234
  // becomes 0x123400. Four bytes in need six out, so the call above with room for five is refused.
  ASSERT_EQ(WidenBlockTo24Bit(block, 4, out, 6), 6);
  const uint8_t expected[] = {0, 0x34, 0x12, 0, 0xFE, 0xFF};
  EXPECT_EQ(std::memcmp(out, expected, 6), 0);
}

}  // namespace
}  // namespace vx
