/*
 * Carries bytes between untyped files and callers through the two buffers in FileIoVars, with
 * 1-based positions marking the next byte to take or fill. A copy first calls ResetBufferedRead
 * and ResetBufferedWrite, then moves pieces no larger than EditBufferBytes(), then calls
 * FlushBufferedWrite, because writing alone leaves the tail in memory. The block size is worked
 * out anew on each call, so the setting and SongFileBits must stay the same during a copy.
 */
#include "audio/base/buffered_file_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/song_file_io.h"
#include "settings/main_options.h"
#include "song/song_audio_format.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TFileIoVars FileIoVars;
namespace {

void KeepIOError() {
  const int code = IOResult();
  // The cap matters because FileIOError is one byte: a code of 256 would otherwise become 0 and
  // read as no error.
  if (code != 0 && FileIOError == 0) FileIOError = static_cast<uint8_t>(code > 255 ? 255 : code);
}

void Refill(TUntypedFile& f, int32_t n) {
  const int64_t size = FileSizeRecs(f), pos = FilePosRecs(f);
  // Asks for no more than the file still holds: size 1000, position 512 and n 512 give 488.
  int64_t want = std::min<int64_t>(n, size - pos);
  if (want < 0) want = 0;
  uint32_t done = 0;
  if (want > 0) BlockRead(f, FileIoVars.EditReadBuffer, static_cast<uint32_t>(want), &done);
  FileIoVars.EditReadFill = static_cast<int32_t>(done);
}

}  // namespace

int32_t EditBufferBytes() {
  int32_t setting = std::clamp<int32_t>(MainOptions.GetInt32(MainOpt::EditBufferBytes), 512, 65536);
  if (SongFileBits == 24) return static_cast<int32_t>(std::llrint(setting * 1.5));
  return setting;
}

void ResetBufferedRead() { FileIoVars.EditReadPos = 0; }

void ResetBufferedWrite() { FileIoVars.EditWritePos = 1; }

void BufferedBlockRead(TUntypedFile& f, void* dest, int32_t count, int32_t& read) {
  const int32_t n = EditBufferBytes();
  auto* out = static_cast<uint8_t*>(dest);
  read = 0;
  if (count < 0 || count > n) return;
  if (FileIoVars.EditReadPos == 0 || FileIoVars.EditReadPos > n) {
    Refill(f, n);
    FileIoVars.EditReadPos = 1;
  }
  if (FileIoVars.EditReadPos + count - 1 <= n) {
    std::memcpy(out, FileIoVars.EditReadBuffer + FileIoVars.EditReadPos - 1, static_cast<size_t>(count));
    // With 488 bytes filled, position 481 and count 16, read is 8; the other copied bytes are
    // leftovers, so callers must go by read.
    read = std::clamp(FileIoVars.EditReadFill - FileIoVars.EditReadPos + 1, 0, count);
    FileIoVars.EditReadPos += count;
  } else {
    // A piece across the block end is joined from two blocks: n 512, position 505 and count 16
    // take 8 bytes, refill, take 8 more and leave the position at 9.
    const int32_t first = n - FileIoVars.EditReadPos + 1;
    std::memcpy(out, FileIoVars.EditReadBuffer + FileIoVars.EditReadPos - 1, static_cast<size_t>(first));
    const int32_t realFirst = std::clamp(FileIoVars.EditReadFill - FileIoVars.EditReadPos + 1, 0, first);
    Refill(f, n);
    const int32_t rest = count - first;
    std::memcpy(out + first, FileIoVars.EditReadBuffer, static_cast<size_t>(rest));
    read = realFirst + std::min(rest, FileIoVars.EditReadFill);
    FileIoVars.EditReadPos = rest + 1;
  }
  KeepIOError();
}

void BufferedBlockWrite(TUntypedFile& f, const void* src, int32_t count, int32_t& written) {
  const int32_t n = EditBufferBytes();
  const auto* in = static_cast<const uint8_t*>(src);
  written = 0;
  if (count < 0 || count > n) return;
  if (FileIoVars.EditWritePos + count - 1 <= n) {
    std::memcpy(FileIoVars.EditWriteBuffer + FileIoVars.EditWritePos - 1, in, static_cast<size_t>(count));
    FileIoVars.EditWritePos += count;
  } else {
    // A block filled exactly stays in memory until the next piece; the position is then n + 1,
    // first is 0 and the full block goes out before the piece is stored.
    const int32_t first = std::max(0, n - FileIoVars.EditWritePos + 1);
    std::memcpy(FileIoVars.EditWriteBuffer + FileIoVars.EditWritePos - 1, in, static_cast<size_t>(first));
    BlockWrite(f, FileIoVars.EditWriteBuffer, static_cast<uint32_t>(n));
    const int32_t rest = count - first;
    std::memcpy(FileIoVars.EditWriteBuffer, in + first, static_cast<size_t>(rest));
    FileIoVars.EditWritePos = rest + 1;
  }
  written = count;
  KeepIOError();
}

void FlushBufferedWrite(TUntypedFile& f) {
  if (FileIoVars.EditWritePos > 1) BlockWrite(f, FileIoVars.EditWriteBuffer, static_cast<uint32_t>(FileIoVars.EditWritePos - 1));
  KeepIOError();
}

}  // namespace vx
