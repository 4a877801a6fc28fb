/*
 * Moves song bytes between two shared files and two fixed buffers, and builds big-endian and
 * variable-length numbers on top of ReadFileByte and WriteFileByte. A reader needs SongInputFile,
 * SongInputSize and a zero SongInputPosition set beforehand; a writer calls BeginSongOutput first
 * and FlushFileBytes last. Byte-wise transfers move I/O results into FileIOError, where the first
 * error stays, while the functions taking a file bypass the buffers and leave their result
 * pending.
 */
#include "core/song_file_io.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/error_box_hook.h"
#include "core/message_catalogue.h"

namespace vx {

TUntypedFile SongInputFile;
int32_t SongInputSize = 0;
int32_t SongInputPosition = 0;
TUntypedFile SongOutputFile;
uint8_t FileIOError = 0;

namespace {

uint8_t InBuffer[SongIOBufferSize];
int InIndex = 0;
uint8_t OutBuffer[SongIOBufferSize];
int OutCount = 0;
int64_t OutBase = 0;  // file offset of OutBuffer[0]

void KeepFirstError(int code) {
  if (FileIOError == 0 && code != 0) FileIOError = uint8_t(code);
}

// Fills the input buffer with up to `want` bytes; what the file cannot give stays 0.
void FillInput(int32_t want) {
  InIndex = 0;
  want = std::clamp<int32_t>(want, 0, SongIOBufferSize);
  uint32_t got = 0;
  if (want > 0) {
    BlockRead(SongInputFile, InBuffer, uint32_t(want), &got);
    // A short read is an error, as a read without a count reports it.
    if (got < uint32_t(want) && PendingIOResult() == 0) SetIOResult(100);
  }
  const size_t bytes = std::min<size_t>(size_t(got) * SongInputFile.RecSize, sizeof InBuffer);
  // Clearing the tail keeps bytes of the previous fill from being read again as new data after a
  // short read.
  std::memset(InBuffer + bytes, 0, sizeof InBuffer - bytes);
}

}  // namespace

void BeginSongOutput() {
  OutCount = 0;
  OutBase = 0;
}

void WriteFileByte(uint8_t b) {
  // The buffer is flushed the moment it fills, so OutCount is below SongIOBufferSize on entry and
  // this store stays in bounds.
  OutBuffer[OutCount++] = b;
  if (OutCount == SongIOBufferSize) FlushFileBytes();
}

void FlushFileBytes() {
  if (OutCount == 0) return;
  BlockWrite(SongOutputFile, OutBuffer, uint32_t(OutCount));
  OutBase += OutCount;
  OutCount = 0;
  KeepFirstError(IOResult());
}

int64_t SongOutputPosition() { return OutBase + OutCount; }

void WriteSongOutputBlock(const void* buf, uint32_t count, uint32_t* put) {
  // Buffered bytes precede the block in the file, so they must go out first. The block's own I/O
  // result is left pending for the caller.
  FlushFileBytes();
  *put = 0;
  BlockWrite(SongOutputFile, buf, count, put);
  OutBase += *put;
}

// The patch is split at OutBase. With OutBase 4096, at 4094 and n 4, inFile is 2: the two high
// bytes go to the file and the two low ones to OutBuffer[0] and OutBuffer[1].
void PatchSongOutputBigEndian(int64_t at, uint32_t value, int n) {
  n = std::clamp(n, 0, 4);
  uint8_t bytes[4];
  for (int i = 0; i < n; ++i) bytes[i] = uint8_t(value >> (8 * (n - 1 - i)));
  // Bytes before the buffer are already in the file; the rest are still buffered.
  int inFile = int(std::clamp<int64_t>(OutBase - at, 0, n));
  if (inFile > 0) KeepFirstError(BlockWriteAt(SongOutputFile, at, bytes, uint32_t(inFile)));
  for (int i = inFile; i < n; ++i) {
    const int64_t k = at + i - OutBase;
    if (k >= 0 && k < OutCount) OutBuffer[k] = bytes[i];
  }
}

uint8_t ReadFileByte() {
  // Position 0 marks a new input, so the first read fills the buffer and drops what an earlier
  // input left there.
  if (SongInputPosition == 0) FillInput(SongInputSize);
  // Reads past the end still count, so the position stops at INT32_MAX instead of overflowing.
  if (SongInputPosition < INT32_MAX) ++SongInputPosition;
  uint8_t b = 0;
  if (SongInputPosition > SongInputSize || SongInputPosition <= 0) {
    KeepFirstError(FileIOPastEnd);
  } else {
    b = InBuffer[InIndex++];
    // The position already includes this byte, so the difference is what remains: with size 5000,
    // the refill after byte 4096 asks for 904.
    if (InIndex == SongIOBufferSize) FillInput(SongInputSize - SongInputPosition);
  }
  KeepFirstError(IOResult());
  return b;
}

// Bytes 01 02 03 with n 3 give 0x010203; a byte past the end enters as 0 and sets FileIOError.
uint32_t ReadBigEndian(int n) {
  uint32_t v = 0;
  for (int i = 0; i < std::clamp(n, 0, 4); ++i) v = v << 8 | ReadFileByte();
  return v;
}

void WriteBigEndian(uint32_t value, int n) {
  for (int i = std::clamp(n, 0, 4) - 1; i >= 0; --i) WriteFileByte(uint8_t(value >> (8 * i)));
}

// One transfer of n single-byte records; bytes a short read misses stay 0.
uint32_t ReadBigEndianFromFile(TUntypedFile& f, int n) {
  n = std::clamp(n, 0, 4);
  uint8_t b[4] = {};
  const uint32_t savedRec = f.RecSize;
  // With a record size of 1 the count n means bytes; the file's own record size is put back
  // afterwards.
  f.RecSize = 1;
  BlockRead(f, b, uint32_t(n));
  f.RecSize = savedRec;
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[i];
  return v;
}

void WriteBigEndianToFile(TUntypedFile& f, uint32_t value, int n) {
  n = std::clamp(n, 0, 4);
  uint8_t b[4];
  for (int i = 0; i < n; ++i) b[i] = uint8_t(value >> (8 * (n - 1 - i)));
  const uint32_t savedRec = f.RecSize;
  f.RecSize = 1;
  BlockWrite(f, b, uint32_t(n));
  f.RecSize = savedRec;
}

// Each byte adds seven bits and a set top bit announces another: 81 48 gives 1 * 128 + 72 = 200.
// The 64-bit value holds all the bits taken, so the 32-bit test is exact.
int64_t ReadVarLen() {
  uint8_t b = ReadFileByte();
  uint64_t value = b & 0x7F;
  // At most 7 further bytes are read; only the first five are taken.
  for (int further = 0; (b & 0x80) && further < 7; ++further) {
    b = ReadFileByte();
    if (further < 5) value = value << 7 | (b & 0x7F);
  }
  return value > 0xFFFFFFFFull ? -1 : int64_t(value);
}

void WriteVarLen(uint32_t value) {
  // Counts the seven-bit groups needed, at least one so that 0 is still written. 200 needs two and
  // becomes 81 48; five groups cover 32 bits.
  int groups = 1;
  while (groups < 5 && (value >> (7 * groups)) != 0) ++groups;
  for (int g = groups - 1; g > 0; --g) WriteFileByte(uint8_t(0x80 | ((value >> (7 * g)) & 0x7F)));
  WriteFileByte(uint8_t(value & 0x7F));
}

bool ErrorCheck() {
  // This replaces an error kept by earlier buffered calls, so test FileIOError for those before
  // calling.
  FileIOError = uint8_t(IOResult());
  if (FileIOError == 0) return true;
  DosError(FileIOError);
  return false;
}

std::string DosErrorText(int code) {
  switch (code) {
    case 2: return PS(1);
    case 3: return PS(2);
    case 4: return PS(3);
    case 5: return PS(4) + " " + PS(1958);
    case 6: return PS(5);
    case 8: return PS(6);
    case 10: return PS(7);
    case 11: return PS(8);
    case 15: return PS(9);
    case 17: return PS(10);
    case 18: return PS(11);
    case 100: return PS(12);
    case 101:
    case 112: return PS(13);
    case 102: return PS(14);
    case 103: return PS(15);
    case 104: return PS(16);
    case 105: return PS(17);
    case 150: return PS(18);
    case 152: return PS(19);
    case 154: return PS(20);
    case 156: return PS(21);
    case 157: return PS(22);
    case 158: return PS(23);
    case 160: return PS(24);
    case 161: return PS(25);
    case 162: return PS(26);
    // FileIOStop is a deliberate stop, so it has no text.
    case 254: return std::string();
    case 255: return PS(27);
    default: return PS(29) + " " + std::to_string(code);
  }
}

void DosError(int code) { ShowErrorBox(DosErrorText(code), PS(28)); }

void DosErrorInFile(int code, const std::string& fileName) {
  if (fileName.empty()) return DosError(code);
  ShowErrorBox(DosErrorText(code) + ": " + fileName, PS(28));
}

}  // namespace vx
