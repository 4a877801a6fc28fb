/*
 * Checks the converter's low-level helpers: the splitters that cut text at a character, the parser
 * that turns a WAV header into a TInfoWaveEvent, and the reads and writes of a block inside a
 * closed file. The parser tests write bytes to a temp folder, parse them, then compare the return
 * value, the messages shown and the record. All three matter, because a missing chunk is reported
 * by a message while the parser still returns true. The message catcher is created ahead of the
 * parse so that it collects what the parse shows.
 */
#include "audio/converter/converter_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/audio/converter/converter_fixture.h"

namespace vx::conv {
namespace {

using test::MessageCatcher;

// Both splitters give back the whole text when the character is absent, so the result alone does
// not tell a caller that there was no separator. After cuts at the first match: "A=B=C" gives
// "B=C", so a value may itself hold '='.
TEST(ConverterText, AfterAndBefore) {
  std::string r;
  After('=', "A=B=C", r);
  EXPECT_EQ(r, "B=C");
  After('=', "ABC", r);
  EXPECT_EQ(r, "ABC");
  Before('=', "=ABC", r);
  EXPECT_EQ(r, "");
  Before('=', "ABC", r);
  EXPECT_EQ(r, "ABC");
  std::string p = "/a/b/";
  PossiblyRemoveSlash(p);
  EXPECT_EQ(p, "/a/b");
  // The root folder keeps its slash, since removing it would leave an empty path.
  p = "/";
  PossiblyRemoveSlash(p);
  EXPECT_EQ(p, "/");
}

// The WAV starts 5000 bytes into a larger file, and the offsets come back counted from the start
// of that file. Within the WAV the format fields begin at 20 (12 bytes of RIFF header, 8 of chunk
// header) and the samples at 44 (16 bytes of format and 8 of chunk header further on). The 100
// bytes behind the WAV count in FileSize but not in WaveDataSize.
TEST(ParseWaveInfo, EmbeddedWavGivesAbsoluteDataOffset) {
  const std::string dir = test::MakeTempDir("parse");
  const std::string wav = test::MakeWav(2, 44100, 16, std::string(400, '\1'));
  test::WriteFileBytes(dir + "big.seq", std::string(5000, 'x') + wav + std::string(100, 'y'));
  TInfoWaveEvent info;
  MessageCatcher catcher;
  ASSERT_TRUE(ParseThisFileToWaveInfo(dir + "big.seq", info, 5000));
  EXPECT_TRUE(MessageCatcher::Texts().empty());
  EXPECT_EQ(info.FileDataOffset, 5000 + 44);
  EXPECT_EQ(info.WaveDataSize, 400);
  EXPECT_EQ(info.WaveFormatOffset, 5000 + 20);
  EXPECT_EQ(info.WaveFormatSize, 16);
  EXPECT_EQ(info.nChannels, 2);
  EXPECT_EQ(info.SamplingRate, 44100u);
  EXPECT_EQ(info.BitsPerSample, 16);
  EXPECT_EQ(info.wFormatTag, 1);
  EXPECT_EQ(info.FileSize, 5000 + static_cast<int32_t>(wav.size()) + 100);
}

TEST(ParseWaveInfo, DamagedFilesTable) {
  const std::string dir = test::MakeTempDir("damaged");
  const std::string fmt = test::RiffChunk("fmt ", test::FormatPayload(1, 1, 22050, 16));
  // The result and the message vary independently: a missing chunk gives true with a message, and
  // the absent part shows as a zero in the record. In the last case the data chunk claims 0x1000 =
  // 4096 bytes but 8 follow, so 8 is reported without a message. Its size is built with an
  // explicit length of 4 because the zero bytes would otherwise end the string.
  struct TCase {
    const char* name;
    std::string bytes;
    bool result;
    const char* message;
    int32_t dataSize;
    uint32_t rate;
  } cases[] = {
      {"empty file", "", false, "Could not open the file.", 0, 0},
      {"not RIFF", "RIFX....WAVEfmt ", false, "Not a wave file.", 0, 0},
      {"no format chunk", test::RiffWave(test::RiffChunk("data", "abcd")), true, "Format Info Not Found", 0, 0},
      {"format chunk cut short", test::RiffWave(test::RiffChunk("fmt ", "abc")), false, "Failed to read Format Chunk.", 0, 0},
      {"no data chunk", test::RiffWave(fmt), true, "Problem finding data chunk", 0, 22050},
      // A recording cut short: the data chunk claims more than the file holds.
      {"data past the end", test::RiffWave(fmt + "data" + std::string("\x00\x10\x00\x00", 4) + "12345678"), true, "",
       8, 22050},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(dir + "f.wav", c.bytes);
    MessageCatcher catcher;
    NotYetDisplayedErrorStringBox = true;  // as each run begins
    TInfoWaveEvent info;
    EXPECT_EQ(ParseThisFileToWaveInfo(dir + "f.wav", info, 0), c.result);
    if (*c.message)
      EXPECT_EQ(MessageCatcher::Texts(), std::vector<std::string>{std::string(c.message) + " " + dir + "f.wav"});
    else
      EXPECT_TRUE(MessageCatcher::Texts().empty());
    EXPECT_EQ(info.WaveDataSize, c.dataSize);
    EXPECT_EQ(info.SamplingRate, c.rate);
  }
}

// Headers whose fields no WAV can hold are refused before anything is
// computed from them: false, one message naming the file and the fault, and
// the record left as the caller zeroed it.
TEST(ParseWaveInfo, HostileHeadersTable) {
  const std::string dir = test::MakeTempDir("hostile");
  // A format chunk with every field as given (the byte rate and block as a
  // writer would have them, wrapped).
  auto wav = [](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    return test::RiffWave(test::RiffChunk("fmt ", test::FormatPayload(tag, channels, rate, bits)) +
                          test::RiffChunk("data", std::string(64, '\1')));
  };
  // The limits come from the header's field widths: 32 bits for bytes a second, 16 for bytes a
  // frame. At rate 4294967295, one 8-bit channel needs exactly the largest 32-bit value and is
  // taken, while 16 bits doubles it and is refused. 40000 channels of 2 bytes make a frame of
  // 80000 bytes, past 65535. A width of 0 passes under the compressed tag 0x55.
  struct TCase {
    const char* name;
    std::string bytes;
    const char* fault;  // after "<file>: "; empty when the header is taken
  } cases[] = {
      {"the fuzzer's rate", wav(1, 2, 2097163025u, 16),
       "its header gives 2097163025 samples a second in 2 channels of 16 bits, more bytes a second than a WAV file can hold."},
      {"rate 0", wav(1, 2, 0, 16), "its header gives a sample rate of 0."},
      {"no channels", wav(1, 0, 44100, 16), "its header gives no channels."},
      {"largest rate", wav(1, 1, 0xFFFFFFFFu, 16),
       "its header gives 4294967295 samples a second in 1 channel of 16 bits, more bytes a second than a WAV file can hold."},
      {"a block past 16 bits", wav(1, 40000, 8000, 16),
       "its header gives 40000 channels of 16 bits, more than a WAV file can hold."},
      {"65535-bit samples", wav(1, 1, 8000, 65535), "its header gives 1 channel of 65535 bits, more than a WAV file can hold."},
      {"compressed, no width", wav(0x55, 2, 44100, 0), ""},
      {"8-bit at the byte-rate edge", wav(1, 1, 0xFFFFFFFFu, 8), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(dir + "h.wav", c.bytes);
    MessageCatcher catcher;
    NotYetDisplayedErrorStringBox = true;
    TInfoWaveEvent info;
    const bool taken = ParseThisFileToWaveInfo(dir + "h.wav", info, 0);
    if (*c.fault) {
      EXPECT_FALSE(taken);
      EXPECT_EQ(MessageCatcher::Texts(), std::vector<std::string>{dir + "h.wav: " + c.fault});
      EXPECT_EQ(info.SamplingRate, 0u);
      EXPECT_EQ(info.FormatChannels, 0);
      EXPECT_EQ(info.WaveDataSize, 0);
    } else {
      EXPECT_TRUE(taken);
      EXPECT_TRUE(MessageCatcher::Texts().empty()) << ::testing::PrintToString(MessageCatcher::Texts());
      EXPECT_EQ(info.WaveDataSize, 64);
    }
  }
}

// The write puts 2 bytes at position 4 and keeps the rest of the file, and it creates a file that
// is missing. The read asks for 16 bytes at position 8 of 10, so it returns 2; the 'z' filling
// beforehand shows that the zeros after "89" were written by the call.
TEST(ConverterFiles, BlockWriteClearsReadOnlyAndBlockReadZeroFills) {
  const std::string dir = test::MakeTempDir("blocks");
  const std::string f = dir + "BatchCmpSettings.bin";
  test::WriteFileBytes(f, "0123456789");
  ::chmod(f.c_str(), 0444);
  EXPECT_EQ(BlockWriteFromArrayToClosedFile(f, "ab", 2, 4), 2);
  EXPECT_EQ(test::ReadFileBytes(f), "0123ab6789");
  char buf[16];
  std::memset(buf, 'z', sizeof buf);
  EXPECT_EQ(BlockReadFromClosedFileToArray(f, buf, 16, true, 8), 2);
  EXPECT_EQ(std::string(buf, 4), std::string("89\0\0", 4));
  EXPECT_EQ(BlockReadFromClosedFileToArray(dir + "missing", buf, 4, true, 0), 0);
  EXPECT_EQ(BlockWriteFromArrayToClosedFile(dir + "new.bin", "xy", 2, 0), 2);
  EXPECT_EQ(test::ReadFileBytes(dir + "new.bin"), "xy");
}

}  // namespace
}  // namespace vx::conv
