/*
 * Checks byte-wise song file reading and writing, which goes through one shared input file and one
 * shared output file. Written bytes reach the file when a buffer fills or on FlushFileBytes, so a
 * flush has to come before the close. Reading is bounded by SongInputSize as well as by the file
 * itself and gives zeros past either end. FileIOError keeps the first failure until it is set back
 * to 0, which is why the fixture clears it before each test.
 */
#include "core/song_file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/message_catalogue.h"
#include "tests/support/error_box_stub.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

std::vector<std::string> g_shownBoxes;
void CaptureSongBox(const std::string& text, const std::string& caption) { g_shownBoxes.push_back(caption + "|" + text); }

class SongFileIO : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::MakeTempDir("io");
    FileIOError = 0;
    // Called for its side effect: reading the result clears an I/O error left pending by an
    // earlier test.
    IOResult();
    g_shownBoxes.clear();
    SetErrorBoxHook(CaptureSongBox);
  }
  void TearDown() override {
    SetErrorBoxHook(nullptr);
    // A failed assertion can leave a test early with a file still open, and the files are global.
    if (FileIsOpen(SongInputFile)) CloseFile(SongInputFile);
    if (FileIsOpen(SongOutputFile)) CloseFile(SongOutputFile);
    IOResult();
  }
  // Writes through the shared output file and returns the file's bytes.
  template <class F>
  std::string WriteWith(F write) {
    std::string path = dir + "out.bin";
    AssignFile(SongOutputFile, path);
    OpenTypedFileRW(SongOutputFile, 1);
    EXPECT_EQ(IOResult(), 0);
    write();
    FlushFileBytes();
    CloseFile(SongOutputFile);
    return test::ReadFileBytes(path);
  }
  // The size is given apart from the bytes, so a test can claim less or more than the file holds.
  void OpenInput(const std::string& bytes, int32_t size) {
    std::string path = dir + "in.bin";
    test::WriteFileBytes(path, bytes);
    AssignFile(SongInputFile, path);
    ResetFileReadOnly(SongInputFile, 1);
    ASSERT_EQ(IOResult(), 0);
    SongInputSize = size;
    SongInputPosition = 0;
  }
  std::string dir;
};

TEST_F(SongFileIO, WriteVarLenAndBigEndianGiveTheMidiByteForms) {
  // Seven bits go in each byte, highest group first, with 0x80 set on all but the last: 20000 = 1
  // * 16384 + 28 * 128 + 32 gives 81 9C 20. A 32-bit value needs up to five bytes, the first then
  // carrying only four bits, hence 8F.
  struct {
    uint32_t value;
    std::string bytes;
  } cases[] = {{0, std::string(1, '\0')}, {127, "\x7F"}, {128, std::string("\x81\x00", 2)}, {200, "\x81\x48"},
               {16383, "\xFF\x7F"}, {20000, "\x81\x9C\x20"}, {0x0FFFFFFF, "\xFF\xFF\xFF\x7F"},
               {0xFFFFFFFF, "\x8F\xFF\xFF\xFF\x7F"}};
  for (const auto& c : cases) {
    EXPECT_EQ(WriteWith([&] { WriteVarLen(c.value); }), c.bytes) << c.value;
  }
  EXPECT_EQ(WriteWith([] { WriteBigEndian(6, 4); }), std::string("\0\0\0\x06", 4));
  EXPECT_EQ(WriteWith([] { WriteBigEndian(0x12345678, 2); }), "\x56\x78");
  EXPECT_EQ(FileIOError, 0);
}

TEST_F(SongFileIO, NumbersReadBackAsWritten) {
  std::string bytes = WriteWith([] {
    WriteVarLen(20000);
    WriteBigEndian(0xCAFE, 2);
    WriteVarLen(0xFFFFFFFF);
    WriteBigEndian(0xDEADBEEF, 4);
  });
  OpenInput(bytes, int32_t(bytes.size()));
  EXPECT_EQ(ReadVarLen(), 20000);
  EXPECT_EQ(ReadBigEndian(2), 0xCAFEu);
  EXPECT_EQ(ReadVarLen(), 0xFFFFFFFFll);
  EXPECT_EQ(ReadBigEndian(4), 0xDEADBEEFu);
  EXPECT_EQ(FileIOError, 0);
}

TEST_F(SongFileIO, ReadVarLenTooLongGivesMinusOne) {
  // These five bytes carry 35 set bits, more than the 32 that fit.
  OpenInput(std::string("\xFF\xFF\xFF\xFF\x7F\x05", 6), 6);
  EXPECT_EQ(ReadVarLen(), -1);
  EXPECT_EQ(ReadFileByte(), 5);  // exactly the five bytes of the number were used
}

TEST_F(SongFileIO, ReadVarLenCutShortByTheEndStopsThere) {
  OpenInput("\x81\x81", 2);
  EXPECT_EQ(ReadVarLen(), 1 << 14 | 1 << 7);  // the missing third byte reads as 0
  EXPECT_EQ(FileIOError, FileIOPastEnd);
}

TEST_F(SongFileIO, WritesInRunsOfTheBufferSizeAndFlushesTheRest) {
  const size_t run = SongIOBufferSize;
  std::string expect;
  for (size_t i = 0; i < 2 * run + 20; ++i) expect += char(i);
  std::string path = dir + "runs.bin";
  AssignFile(SongOutputFile, path);
  OpenTypedFileRW(SongOutputFile, 1);
  // This stops one byte short of two runs: the first run is in the file and run - 1 bytes wait in
  // the buffer. The next byte completes the second run, and the 20 after it need the flush.
  for (size_t i = 0; i < 2 * run - 1; ++i) WriteFileByte(uint8_t(expect[i]));
  EXPECT_EQ(test::ReadFileBytes(path).size(), run);
  for (size_t i = 2 * run - 1; i < expect.size(); ++i) WriteFileByte(uint8_t(expect[i]));
  EXPECT_EQ(test::ReadFileBytes(path).size(), 2 * run);
  FlushFileBytes();
  CloseFile(SongOutputFile);
  EXPECT_EQ(test::ReadFileBytes(path), expect);
}

// A chunk length is filled in after its chunk: wherever its bytes stand (still
// buffered, already written, or split by a flush), the file gets the value and
// the bytes after it are untouched; positions count buffered and block bytes.
TEST_F(SongFileIO, PatchedLengthsLandWhereverTheirBytesStand) {
  const int64_t run = SongIOBufferSize;
  // In the split case the field covers offsets run - 2 to run + 1, so two of its bytes are in the
  // file and two in the buffer. In the last case it ends at 2 * run - 2, the last byte written,
  // with the buffer one short of full.
  struct Case {
    const char* name;
    int64_t at;      // offset of the patched field
    int64_t total;   // bytes written before the patch
  } cases[] = {
      {"in the buffer", 10, 100},
      {"already written", 10, run + 100},
      {"split by a flush", run - 2, run + 100},
      {"last bytes of a full buffer", 2 * run - 5, 2 * run - 1},
  };
  for (const Case& c : cases) {
    std::string expect;
    const std::string out = WriteWith([&] {
      BeginSongOutput();
      for (int64_t i = 0; i < c.total; ++i) WriteFileByte(uint8_t(i * 7));
      EXPECT_EQ(SongOutputPosition(), c.total) << c.name;
      PatchSongOutputBigEndian(c.at, 0x11223344u, 4);
    });
    for (int64_t i = 0; i < c.total; ++i) expect += char(uint8_t(i * 7));
    expect.replace(size_t(c.at), 4, "\x11\x22\x33\x44");
    ASSERT_EQ(out.size(), expect.size()) << c.name;
    // Shows the field with its neighbours when it differs; the whole output is compared as a bool
    // so that a failure does not print it all.
    EXPECT_EQ(out.substr(size_t(c.at) - 2, 8), expect.substr(size_t(c.at) - 2, 8)) << c.name;
    EXPECT_TRUE(out == expect) << c.name;
    EXPECT_EQ(FileIOError, 0) << c.name;
  }
  // A block written between buffered bytes keeps the order and the position.
  const uint8_t block[3] = {0xA1, 0xA2, 0xA3};
  const std::string out = WriteWith([&] {
    BeginSongOutput();
    WriteFileByte(1);
    uint32_t put = 0;
    WriteSongOutputBlock(block, 3, &put);
    EXPECT_EQ(put, 3u);
    WriteFileByte(2);
    EXPECT_EQ(SongOutputPosition(), 5);
    // The bytes so far are 01 A1 A2 A3 02; a two-byte patch at 0 replaces 01 and the block's first
    // byte.
    PatchSongOutputBigEndian(0, 0x0908, 2);
  });
  EXPECT_EQ(out, std::string("\x09\x08\xA2\xA3\x02", 5));
}

TEST_F(SongFileIO, ReadingPastTheSizeGivesZerosAndKeepsError255) {
  OpenInput("ABCDEF", 3);
  EXPECT_EQ(ReadFileByte(), 'A');
  EXPECT_EQ(ReadFileByte(), 'B');
  EXPECT_EQ(ReadFileByte(), 'C');
  EXPECT_EQ(FileIOError, 0);
  EXPECT_EQ(ReadFileByte(), 0);  // 'D' lies beyond the allowed size
  EXPECT_EQ(FileIOError, FileIOPastEnd);
  // A later failure (the file closed under the reader) does not replace the first error.
  CloseFile(SongInputFile);
  SongInputPosition = 0;
  ReadFileByte();
  EXPECT_EQ(FileIOError, FileIOPastEnd);
}

TEST_F(SongFileIO, TruncatedFileGivesZerosAndAnError) {
  // The reader believes 200 bytes are there; the file holds 60.
  std::string bytes;
  // No byte of the file is zero, so the zeros after the 60th can only come from the reader.
  for (int i = 0; i < 60; ++i) bytes += char(i + 1);
  OpenInput(bytes, 200);
  std::string got;
  for (int i = 0; i < 200; ++i) got += char(ReadFileByte());
  EXPECT_EQ(got.substr(0, 50), bytes.substr(0, 50));
  EXPECT_EQ(got.substr(60), std::string(140, '\0'));
  EXPECT_NE(FileIOError, 0);
  EXPECT_EQ(DosErrorText(FileIOError), PS(12));  // unexpected end of file
}

TEST_F(SongFileIO, ReadingAcrossManyBuffersIsExact) {
  std::string bytes;
  for (int i = 0; i < 3 * SongIOBufferSize + 123; ++i) bytes += char((i * 7) & 0xFF);
  OpenInput(bytes, int32_t(bytes.size()));
  std::string got;
  for (size_t i = 0; i < bytes.size(); ++i) got += char(ReadFileByte());
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(FileIOError, 0);
  ReadFileByte();
  EXPECT_EQ(FileIOError, FileIOPastEnd);
}

TEST_F(SongFileIO, WritingToAFullDeviceReportsDiskFull) {
  AssignFile(SongOutputFile, "/dev/full");
  ResetFile(SongOutputFile, 1);
  ASSERT_EQ(IOResult(), 0);
  // Ten bytes fit in the buffer, so the device refuses them only at the flush.
  for (int i = 0; i < 10; ++i) WriteFileByte(1);
  FlushFileBytes();
  EXPECT_EQ(FileIOError, 101);
  EXPECT_EQ(DosErrorText(FileIOError), PS(13));
  CloseFile(SongOutputFile);
}

TEST_F(SongFileIO, OpeningAReadOnlyPlaceReportsAccessDenied) {
  std::string path;
  // File permissions do not stop the superuser, so another path is needed when the tests run as
  // root.
  if (geteuid() != 0) {
    path = dir + "locked.bin";
    test::WriteFileBytes(path, "x");
    chmod(path.c_str(), 0444);
  } else if (FileExistsFF("/sys/kernel/notes")) {
    path = "/sys/kernel/notes";  // not writable even for the superuser
  } else {
    GTEST_SKIP() << "no read-only place for the superuser";
  }
  AssignFile(SongOutputFile, path);
  OpenTypedFileRW(SongOutputFile, 1);
  // ErrorCheck takes the pending open error, stores it in FileIOError, shows it in a box and
  // returns false.
  EXPECT_FALSE(ErrorCheck());
  EXPECT_EQ(FileIOError, 5);
  ASSERT_EQ(g_shownBoxes.size(), 1u);
  EXPECT_EQ(g_shownBoxes[0], PS(28) + "|" + PS(4) + " " + PS(1958));
}

TEST_F(SongFileIO, BigEndianDirectlyOnAFile) {
  TUntypedFile f;
  std::string path = dir + "direct.bin";
  AssignFile(f, path);
  RewriteFile(f, 1);
  WriteBigEndianToFile(f, 0x00ABCDEF, 3);
  CloseFile(f);
  EXPECT_EQ(test::ReadFileBytes(path), "\xAB\xCD\xEF");
  ResetFileReadOnly(f, 1);
  EXPECT_EQ(ReadBigEndianFromFile(f, 3), 0xABCDEFu);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadBigEndianFromFile(f, 1), 0u);
  EXPECT_EQ(IOResult(), 100);
}

TEST_F(SongFileIO, DosErrorTextsByCode) {
  struct {
    int code;
    // Codes 101 and 112 share a text, and a code without its own text, such as 123, gets a general
    // one with the number added.
    std::string text;
  } cases[] = {{2, PS(1)},    {3, PS(2)},    {5, PS(4) + " " + PS(1958)}, {100, PS(12)}, {101, PS(13)},
               {112, PS(13)}, {150, PS(18)}, {162, PS(26)},             {254, ""},     {255, PS(27)},
               {123, PS(29) + " 123"}};
  for (const auto& c : cases) EXPECT_EQ(DosErrorText(c.code), c.text) << c.code;
  DosError(123);
  ASSERT_EQ(g_shownBoxes.size(), 1u);
  EXPECT_EQ(g_shownBoxes[0], PS(28) + "|" + PS(29) + " 123");
}

TEST_F(SongFileIO, OddSizesAndPositionsReadNothing) {
  struct {
    int32_t size, position;
  } cases[] = {{-5, 0}, {0, 0}, {3, INT32_MAX}};
  for (const auto& c : cases) {
    OpenInput("ABCDEFGHIJ", c.size);
    SongInputPosition = c.position;
    // OpenInput leaves FileIOError alone, and the error of the case before would satisfy the check
    // below.
    FileIOError = 0;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadFileByte(), 0) << c.size << " " << c.position;
    EXPECT_EQ(FileIOError, FileIOPastEnd);
  }
}

TEST_F(SongFileIO, ReadingAMissingOrUnopenedFileNeverCrashes) {
  AssignFile(SongInputFile, dir + "missing file é.bin");
  ResetFileReadOnly(SongInputFile, 1);
  EXPECT_EQ(IOResult(), 2);
  // The size is set by hand so that the reader goes to the file instead of stopping at the end.
  // The 20 reads pass that size too, but the first error, 103, stays.
  SongInputSize = 10;
  SongInputPosition = 0;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ReadFileByte(), 0);
  EXPECT_EQ(FileIOError, 103);  // file not open
}

}  // namespace
}  // namespace vx
