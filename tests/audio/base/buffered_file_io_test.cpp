/*
 * Checks the buffered block reader and writer used on untyped files, including short reads, copies
 * in uneven pieces, delayed writes and errors. The buffers belong to the module and not to a file,
 * so SetUp resets them, and a test can have one reader and one writer under way at a time. Written
 * data reaches the file only when the buffer has to make room or is flushed, so a flush must come
 * before the close.
 */
#include "audio/base/buffered_file_io.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "core/song_file_io.h"
#include "settings/main_options.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class BufferedFileIO : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAudioModule();
    // A small buffer makes the tests cross its edge with little data.
    MainOptions.SetInt32(MainOpt::EditBufferBytes, 512);
    FileIOError = 0;
    ResetBufferedRead();
    ResetBufferedWrite();
  }
  void TearDown() override {
    SetMainOptionsDefaults(MainOptions);
    ResetAudioModule();
  }
  // The record size is 1, so sizes and counts are in bytes.
  void OpenRead(TUntypedFile& f, const std::string& bytes) {
    test::WriteFileBytes(dir_ + "in.bin", bytes);
    AssignFile(f, dir_ + "in.bin");
    ResetFileReadOnly(f, 1);
    ASSERT_EQ(IOResult(), 0);
  }
  std::string dir_ = test::MakeTempDir("buf");
};

TEST_F(BufferedFileIO, ShortFileReadsWhatExists) {
  TUntypedFile f;
  OpenRead(f, "1234567");
  char dest[10];
  int32_t read = -1;
  BufferedBlockRead(f, dest, 10, read);
  EXPECT_EQ(read, 7);
  EXPECT_EQ(std::string(dest, 7), "1234567");
  BufferedBlockRead(f, dest, 10, read);  // past the data: nothing, never negative
  EXPECT_EQ(read, 0);
  EXPECT_EQ(FileIOError, 0);
}

TEST_F(BufferedFileIO, PiecesOfAnySizeCopyAFileExactly) {
  std::string data(5000, '\0');
  // i * 7 alone repeats every 256 bytes, which would hide a buffer written twice or out of place;
  // the i / 300 term makes neighbouring blocks differ.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 300);
  TUntypedFile in, out;
  OpenRead(in, data);
  AssignFile(out, dir_ + "out.bin");
  RewriteFile(out, 1);
  const int32_t pieces[] = {1, 100, 511, 512, 3, 300, 17};
  std::vector<char> buf(512);
  size_t total = 0;
  for (int k = 0; total < data.size(); ++k) {
    int32_t read = 0, written = 0;
    BufferedBlockRead(in, buf.data(), pieces[k % 7], read);
    BufferedBlockWrite(out, buf.data(), read, written);
    EXPECT_EQ(written, read);
    total += size_t(read);
    // A short read marks the end of the file, and leaving here also keeps a failing read from
    // looping forever.
    if (read < pieces[k % 7]) break;
  }
  FlushBufferedWrite(out);
  CloseFile(out);
  CloseFile(in);
  EXPECT_EQ(total, data.size());
  EXPECT_EQ(test::ReadFileBytes(dir_ + "out.bin"), data);
  EXPECT_EQ(FileIOError, 0);
}

TEST_F(BufferedFileIO, AFullBufferWaitsForTheNextWrite) {
  TUntypedFile out;
  AssignFile(out, dir_ + "w.bin");
  RewriteFile(out, 1);
  std::vector<char> block(512, 'a');
  int32_t written = 0;
  // 512 bytes fill the buffer exactly without writing it out. The next byte forces the full block
  // to the file, and the flush adds that last byte, making 513.
  BufferedBlockWrite(out, block.data(), 512, written);
  EXPECT_EQ(FileSizeRecs(out), 0);
  BufferedBlockWrite(out, "b", 1, written);
  EXPECT_EQ(FileSizeRecs(out), 512);
  FlushBufferedWrite(out);
  EXPECT_EQ(FileSizeRecs(out), 513);
  CloseFile(out);
}

TEST_F(BufferedFileIO, TwentyFourBitSongsUseBlocksOfWholeSamples) {
  MainOptions.SetInt32(MainOpt::EditBufferBytes, 65536);
  EXPECT_EQ(EditBufferBytes(), 65536);
  SetSongAudioFormat(44100, 24);
  // The size grows by half so that it divides by 3: 65536 becomes 98304, or 32768 samples, and 512
  // becomes 768.
  EXPECT_EQ(EditBufferBytes(), 98304);
  MainOptions.SetInt32(MainOpt::EditBufferBytes, 512);
  EXPECT_EQ(EditBufferBytes(), 768);
}

TEST_F(BufferedFileIO, ReadErrorsAreKeptForTheCaller) {
  TUntypedFile f;  // never opened
  AssignFile(f, dir_ + "none");
  char dest[4];
  int32_t read = -1;
  // The count must be set to 0 even on failure, so that a caller does not use the -1 it started
  // with; the error stays in FileIOError.
  BufferedBlockRead(f, dest, 4, read);
  EXPECT_EQ(read, 0);
  EXPECT_NE(FileIOError, 0);
}

}  // namespace
}  // namespace vx
