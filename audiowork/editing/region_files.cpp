/*
 * Creates, copies and corrects the wave files behind audio regions, working on plain file
 * descriptors. CopyWaveRangeToNewFile writes a header and a stretch of audio to a new file and
 * builds the peak overview on the way; other functions write files from memory or silence and set
 * or repair header sizes. RegionFileVars carries what the return values don't: the last overview
 * block, the progress counts and the warning flags. A TFileCopyProgressWindow sets the total
 * before a copy, AddFileCopyProgress counts against it, and the copy loop asks FileCopyCalledOff
 * whether to stop.
 */
#include "audiowork/editing/region_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "audio/base/buffered_file_io.h"
#include "audio/formats/ovu_file.h"
#include "core/error_box_hook.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "core/song_file_io.h"
#include "core/untyped_file.h"
#include "song/event_payload.h"
#include "song/song_audio_format.h"
#include "transport/position_displays.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TRegionFiles RegionFileVars;
TFileCopyProgressHooks FileCopyProgressHooks;
namespace {
// Set while a progress window is open. It keeps a nested TFileCopyProgressWindow from opening a
// second one, and cancelling has no effect while it is false.
bool FileCopyProgressShown = false;
}  // namespace

namespace {

// A file descriptor closed on scope exit.
// An open descriptor lent to the buffered edit/save routines, which work on
// record files; the descriptor stays with its owner.
struct TLentFile {
  TUntypedFile f;
  TLentFile(int fd, uint8_t mode) {
    f.Handle = fd;
    // A record size of 1 makes the block counts byte counts.
    f.RecSize = 1;
    f.OpenMode = mode;
  }
  // The handle is taken out before f is destroyed, leaving the descriptor to the TFd that owns it.
  ~TLentFile() { f.Handle = -1; }
  TLentFile(const TLentFile&) = delete;
  TLentFile& operator=(const TLentFile&) = delete;
};

struct TFd {
  int fd = -1;
  explicit TFd(int f) : fd(f) {}
  ~TFd() {
    if (fd >= 0) ::close(fd);
  }
  // Two copies would close the same descriptor number twice, and by then it might belong to
  // another file.
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  // False when close reports an error (a delayed write failure).
  bool Close() {
    const int f = fd;
    // Cleared before closing, so the destructor doesn't close it again even when close reports an
    // error.
    fd = -1;
    return f < 0 || ::close(f) == 0;
  }
};

// Reads up to n bytes at pos; the count read (short at the end or on error).
int64_t ReadAt(int fd, void* buf, int64_t n, int64_t pos) {
  int64_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, size_t(n - done), off_t(pos + done));
    // A call interrupted by a signal is repeated; a result of 0 is the end of the file.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += r;
  }
  return done;
}

// Writes n bytes at the file position; the count written (short when the disk
// or the file-size limit is reached).
int64_t WriteAll(int fd, const void* buf, int64_t n) {
  int64_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, static_cast<const char*>(buf) + done, size_t(n - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += w;
  }
  return done;
}

// pwrite leaves the descriptor's file position alone. False can still mean that part of the bytes
// were written.
bool WriteAllAt(int fd, const void* buf, int64_t n, int64_t pos) {
  int64_t done = 0;
  while (done < n) {
    const ssize_t w = ::pwrite(fd, static_cast<const char*>(buf) + done, size_t(n - done), off_t(pos + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += w;
  }
  return true;
}

void PutLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
uint32_t GetLE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

int64_t FileSizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

// Position of the first "data" tag, found one byte at a time from the start;
// -1 when none.
int64_t FindDataTag(int fd) {
  constexpr int64_t kChunk = 64 * 1024;
  // Each read overlaps the next by 3 bytes, so a tag across the boundary is found: one at 65534
  // ends at 65537, inside the first read of 65539 bytes.
  std::vector<uint8_t> buf(kChunk + 3);
  for (int64_t pos = 0;; pos += kChunk) {
    const int64_t got = ReadAt(fd, buf.data(), kChunk + 3, pos);
    for (int64_t i = 0; i + 4 <= got; ++i)
      if (std::memcmp(buf.data() + i, "data", 4) == 0) return pos + i;
    // Less than a full read means that the end of the file was reached without a match.
    if (got < kChunk + 3) return -1;
  }
}

int OpenForHeader(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) ShowErrorBox(PS(989) + ": " + fileName, PS(28));
  return fd;
}

void WriteError() { ShowErrorBox(PS(1551), PS(28)); }

void SetRiffSize(int fd) {
  const int64_t size = FileSizeOf(fd);
  uint8_t b[4];
  // The size field leaves out the file's first 8 bytes. The clamp also turns the -1 of a failed
  // size query into 0.
  PutLE32(b, uint32_t(std::clamp<int64_t>(size - 8, 0, UINT32_MAX)));
  if (!WriteAllAt(fd, b, 4, 4)) WriteError();
}

// Any depth other than 24 counts as 16 bits.
int32_t SampleBytes() { return SongFileBits == 24 ? 3 : 2; }

}  // namespace

void AddFileCopyProgress(int64_t bytes) {
  RegionFileVars.FileCopyProgressDone += bytes;
  // Bytes are counted even without a total, but no percentage can be formed then.
  if (RegionFileVars.FileCopyProgressTotal <= 0) return;
  // Adding 0.5 rounds to the nearest whole: 3 of 8 bytes are 37.5 percent and show as 38. The
  // clamp holds the figure at 100 when more bytes arrive than were announced.
  const int64_t percent = std::clamp<int64_t>(
      int64_t(double(RegionFileVars.FileCopyProgressDone) / double(RegionFileVars.FileCopyProgressTotal) * 100.0 + 0.5), 0, 100);
  if (RegionFileVars.FileCopyProgressInTitle) {
    const std::string text = RegionFileVars.FileCopyProgressCaption + " " + std::to_string(percent) + "%" + " " + "done";
    ShowProgressInTitle(text.c_str());
  }
  // A Step that returns true asks for a stop. Just the flag is set here; the copy loop acts on it
  // after its current block.
  if (FileCopyProgressShown && FileCopyProgressHooks.Step && FileCopyProgressHooks.Step(int32_t(percent)))
    RegionFileVars.FileCopyProgressCancelled = true;
}

bool FileCopyCalledOff() { return FileCopyProgressShown && RegionFileVars.FileCopyProgressCancelled; }

TFileCopyProgressWindow::TFileCopyProgressWindow(const std::string& caption, int64_t total, bool show,
                                                 bool canCancel) {
  // The counts start afresh for each object, whether or not it opens a window.
  RegionFileVars.FileCopyProgressDone = 0;
  RegionFileVars.FileCopyProgressTotal = total;
  RegionFileVars.FileCopyProgressCancelled = false;
  if (show && !FileCopyProgressShown && FileCopyProgressHooks.Open) {
    FileCopyProgressHooks.Open(caption, canCancel);
    shown_ = FileCopyProgressShown = true;
  }
}

TFileCopyProgressWindow::~TFileCopyProgressWindow() {
  RegionFileVars.FileCopyProgressTotal = 0;
  // Only the object that opened the window closes it.
  if (!shown_) return;
  FileCopyProgressShown = false;
  if (FileCopyProgressHooks.Close) FileCopyProgressHooks.Close();
}

int32_t AlignDownToSample(int64_t bytes) {
  const int64_t s = SampleAlignBytes > 0 ? SampleAlignBytes : 2;
  // Division drops the incomplete sample: 1000 bytes at 3 per sample become 999. Negative values
  // round towards zero, so -5 at 2 becomes -4.
  const int64_t v = bytes / s * s;
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// totalBytes covers header and audio together. True needs every byte written, both files closed
// without error and an opened overview file filled. On failure the partial files stay on disk for
// the caller to remove.
bool CopyWaveRangeToNewFile(const std::string& source, const std::string& dest, int64_t totalBytes,
                            int64_t dataPos, int64_t headerLen, int64_t headerPos) {
  // Cleared before the first early return, so the caller can't pick up the block of an earlier
  // copy.
  RegionFileVars.LastOvuCount = 0;
  RegionFileVars.LastOvuBlock = nullptr;
  TFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return false;
  TFd out(::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.fd < 0) return false;
  NoteOwnTempFile(dest);
  const std::string ovuName = OverviewFileName(dest);
  TFd ovu(::open(ovuName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  // The overview file is optional: if it can't be opened the copy goes on, but once open, a failed
  // write to it fails the copy.
  if (ovu.fd >= 0) NoteOwnTempFile(ovuName);

  const int64_t s = SampleBytes();
  const int64_t block = 256 * s;
  headerLen = std::clamp<int64_t>(headerLen, 0, std::max<int64_t>(totalBytes, 0));
  const int64_t data = std::max<int64_t>(totalBytes - headerLen, 0);
  const int64_t samples = data / s;
  // One entry per 256 samples, rounded up: 1000 samples make 3 full entries and a fourth that
  // covers the remaining 232, which is lastCount.
  int64_t ovuCount = samples / 256 + ((samples % 256 != 0 || data % s != 0) ? 1 : 0);
  const int32_t lastCount = int32_t(samples % 256 == 0 ? 256 : samples % 256);
  uint8_t* ovuBlock = nullptr;
  // Without memory for the overview the audio is still copied.
  if (ovuCount > 0 && !GlobalAllocRec(ovuBlock, size_t(ovuCount))) ovuCount = 0;
  if (ovuBlock) std::memset(ovuBlock, 0, size_t(ovuCount));

  int code = 0;
  int64_t written = 0;
  bool writeFailed = false;
  // Header, byte for byte.
  if (headerLen > 0) {
    std::vector<uint8_t> h(size_t(headerLen), 0);
    const int64_t got = ReadAt(in.fd, h.data(), headerLen, headerPos);
    // Any code set here skips the audio, and the short total then makes the copy fail.
    if (got < headerLen) code |= 1;
    const int64_t put = WriteAll(out.fd, h.data(), got);
    if (put < got) code |= 2;
    written += put;
    AddFileCopyProgress(put);
  }
  // Data, one overview block at a time through the edit/save buffers, so the
  // disk sees blocks of the user's buffer size.
  if (code == 0 && data > 0) {
    TLentFile src(in.fd, 0), dst(out.fd, 1);
    // A dataPos of 0 means that the audio directly follows the header in the source.
    const int64_t pos = dataPos != 0 ? dataPos : headerPos + headerLen;
    // The header was read with pread, which doesn't move the file position, so the buffered reader
    // has to be placed explicitly. The output already stands right behind its header.
    if (::lseek(in.fd, off_t(pos), SEEK_SET) < 0) code |= 4;
    // The buffers are shared between files, so nothing left from an earlier one may be carried
    // into this copy.
    ResetBufferedRead();
    ResetBufferedWrite();
    FileIOError = 0;
    std::vector<uint8_t> buf(static_cast<size_t>(block));
    int64_t due = data;
    int64_t entry = 0;
    int64_t unreported = 0;
    while (code == 0 && due > 0) {
      // Zeros stand in for whatever a short read doesn't fill, so the peaks never see samples of
      // the previous block.
      std::memset(buf.data(), 0, buf.size());
      int32_t got = 0, put = 0;
      BufferedBlockRead(src.f, buf.data(), int32_t(block), got);
      if (got < std::min(block, due)) code |= 4;
      // Whole blocks are read even when less is due, and the surplus is not written. With 700
      // bytes of 16-bit audio the blocks are 512 bytes, and the second one gives 188.
      const int32_t give = int32_t(std::min<int64_t>(due, got));
      BufferedBlockWrite(dst.f, buf.data(), give, put);
      if (put < give) code |= 8;
      written += put;
      unreported += put;
      due -= put;
      if (ovuBlock && got > 0 && entry < ovuCount) {
        ++entry;
        AppendOvuPeaks(buf.data(), ovuBlock, int32_t(entry), entry < ovuCount ? 256 : lastCount);
      }
      // The progress (and with it the message loop) runs after whole buffers
      // of at least 64 KB, not after every block.
      if (unreported >= std::max<int64_t>(EditBufferBytes(), 65536) || due == 0 || got < block) {
        AddFileCopyProgress(unreported);
        unreported = 0;
      }
      // Stopping on a cancel leaves written below totalBytes, so the function returns false; the
      // message further down is held back in that case.
      if (got < block || put < give || FileCopyCalledOff()) break;
    }
    // The last bytes may still be in the buffer, so the flush has to come before the error test
    // and before the file is closed.
    FlushBufferedWrite(dst.f);
    ResetBufferedWrite();
    // Buffered writes report a failure only through FileIOError.
    if (FileIOError != 0) {
      code |= 8;
      writeFailed = true;
    }
  }
  // written counts bytes the buffer accepted, not bytes on disk, which is why the buffered failure
  // is tested separately.
  bool ok = written == totalBytes && !writeFailed;
  if (!out.Close()) ok = false;
  if (ovu.fd >= 0) {
    if (ovuBlock && WriteAll(ovu.fd, ovuBlock, ovuCount) < ovuCount) ok = false;
    if (!ovu.Close()) ok = false;
  }
  RegionFileVars.LastOvuCount = int32_t(ovuCount);
  // The block passes to whoever reads RegionFileVars next, after a failed copy too.
  RegionFileVars.LastOvuBlock = ovuBlock;
  if (written != totalBytes || !ok) {
    if (code == 0) code = 8;
    if (!RegionFileVars.DiskFullWarned && !FileCopyCalledOff()) {
      ShowErrorBox(PS(1550) + " " + PS(1810) + " " + std::to_string(code), PS(28));
      RegionFileVars.DiskFullWarned = true;
    }
    RegionFileVars.CopyCameOutShort = true;
    return false;
  }
  return true;
}

void EraseWithOverview(const std::string& fileName) {
  // An empty name marks a file that was never made.
  if (fileName.empty()) return;
  ::unlink(fileName.c_str());
  ::unlink(OverviewFileName(fileName).c_str());
}

// The data size goes 4 bytes behind the first data tag, and the RIFF size is taken from the file's
// actual length. Without a tag only the RIFF size is set.
bool FixWaveHeaderSizes(const std::string& fileName, int64_t dataSize) {
  TFd f(OpenForHeader(fileName));
  if (f.fd < 0) return false;
  const int64_t tag = FindDataTag(f.fd);
  bool ok = true;
  if (tag >= 0) {
    uint8_t b[4];
    PutLE32(b, uint32_t(std::clamp<int64_t>(dataSize, 0, UINT32_MAX)));
    if (!WriteAllAt(f.fd, b, 4, tag + 4)) {
      WriteError();
      ok = false;
    }
  }
  SetRiffSize(f.fd);
  return f.Close() && ok;
}

namespace {
// Whether a chunk header (a four-letter id and a length that fits the file)
// starts at pos: what follows a data chunk whose stated size is right.
bool ChunkStartsAt(int fd, int64_t pos, int64_t fileSize) {
  uint8_t ch[8];
  if (pos + 8 > fileSize || ReadAt(fd, ch, 8, pos) < 8) return false;
  // Four printable characters tell a chunk id from most audio bytes that happen to lie there.
  for (int i = 0; i < 4; ++i)
    if (ch[i] < 0x20 || ch[i] > 0x7E) return false;
  return std::isalpha(ch[0]) && pos + 8 + int64_t(GetLE32(ch + 4)) <= fileSize;
}
}  // namespace

// The file is opened for reading first and again for writing only if a size has to change, so a
// correct file is left untouched.
bool RepairWaveDataSize(const std::string& fileName) {
  TFd f(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) {
    ShowErrorBox(PS(989) + ": " + fileName, PS(28));
    return false;
  }
  const int64_t size = FileSizeOf(f.fd);
  const auto notWave = [&] {
    ShowErrorBox(fileName + ": " + PS(990), PS(28));
    return false;
  };
  uint8_t head[12];
  if (ReadAt(f.fd, head, 12, 0) < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return notWave();
  int64_t pos = 12;
  int64_t blockAlign = 1;
  for (;;) {
    uint8_t ch[8];
    // Running off the end without meeting a data chunk counts as not being a wave file.
    if (ReadAt(f.fd, ch, 8, pos) < 8) return notWave();
    const int64_t len = GetLE32(ch + 4);
    if (std::memcmp(ch, "fmt ", 4) == 0) {
      uint8_t fmt[16];
      // Bytes 12 and 13 of the format chunk hold the frame size. It stays 1 when the chunk is
      // missing or too short, which also keeps the division below valid.
      if (len >= 14 && ReadAt(f.fd, fmt, 14, pos + 8) == 14) blockAlign = std::max<int64_t>(1, fmt[12] | (fmt[13] << 8));
    }
    if (std::memcmp(ch, "data", 4) == 0) break;
    pos += 8 + len + (len & 1);
  }
  // The data chunk's stated size stands when another chunk follows it;
  // otherwise (none stated, too little, or more than the file holds: a
  // recording that stopped before its header was finished) the data runs to
  // the file's end, in whole frames.
  uint8_t b[4];
  ReadAt(f.fd, b, 4, pos + 4);
  const int64_t stated = GetLE32(b);
  const int64_t present = std::max<int64_t>(size - (pos + 8), 0);
  // With a stated size of 0, 1003 bytes present, frames of 4 bytes and no chunk behind the header,
  // the size becomes 1003 / 4 * 4 = 1000.
  int64_t wanted = stated;
  if (stated > present || (stated < present && !ChunkStartsAt(f.fd, pos + 8 + stated + (stated & 1), size)))
    wanted = std::min<int64_t>(present / blockAlign * blockAlign, UINT32_MAX);
  // The buffer is reused for the RIFF size at byte 4, so that both sizes can be compared before
  // anything is written.
  ReadAt(f.fd, b, 4, 4);
  const int64_t riff = std::clamp<int64_t>(size - 8, 0, UINT32_MAX);
  if (wanted == stated && GetLE32(b) == riff) return true;
  // A file the user may not change is read as it stands.
  TFd w(::open(fileName.c_str(), O_RDWR | O_CLOEXEC));
  // Not being able to write is no failure; the file is used with the sizes it states.
  if (w.fd < 0) return true;
  PutLE32(b, uint32_t(wanted));
  if (!WriteAllAt(w.fd, b, 4, pos + 4)) WriteError();
  SetRiffSize(w.fd);
  return w.Close();
}

// Moves the start of the audio later by stretching the format chunk over the bytes in between. No
// audio is moved: whatever lies under the new data header is overwritten. The new offset can't be
// lower than the old one, nor below 28, the offset that an empty format chunk would give.
bool ShiftWaveDataStart(const std::string& fileName, int32_t oldDataOffset, int32_t newDataOffset,
                        int32_t newDataSize) {
  TFd f(OpenForHeader(fileName));
  if (f.fd < 0) return false;
  const int64_t p = FindDataTag(f.fd);
  if (p < 0 || newDataOffset < oldDataOffset || newDataOffset < 28) return false;
  bool ok = true;
  uint8_t b[8];
  // 12 bytes of RIFF header, 8 of format chunk header and 8 of data chunk header make 28, so an
  // offset of 46 gives a format length of 18 and 512 gives 484.
  PutLE32(b, uint32_t(newDataOffset - 28));
  ok &= WriteAllAt(f.fd, b, 4, 16);
  // The old tag is wiped because FindDataTag takes the first match. This has to come before the
  // new header is written, since with equal offsets both share the same place.
  std::memset(b, 0, 4);
  ok &= WriteAllAt(f.fd, b, 4, p);
  std::memcpy(b, "data", 4);
  PutLE32(b + 4, uint32_t(std::max(newDataSize, 0)));
  ok &= WriteAllAt(f.fd, b, 8, p + newDataOffset - oldDataOffset);
  if (!ok) WriteError();
  SetRiffSize(f.fd);
  return f.Close() && ok;
}

void MakeMonoWaveHeader(uint8_t h[46], int64_t dataBytes) {
  const uint32_t rate = uint32_t(SongSampleRate);
  const uint16_t bytes = uint16_t(SampleBytes());
  // The upper limit leaves room for the 38 added below, so the RIFF size can't wrap.
  const uint32_t data = uint32_t(std::clamp<int64_t>(dataBytes, 0, UINT32_MAX - 46));
  std::memcpy(h, "RIFF", 4);
  PutLE32(h + 4, data + 38);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLE32(h + 16, 18);
  h[20] = 1;
  h[21] = 0;
  h[22] = 1;
  h[23] = 0;
  PutLE32(h + 24, rate);
  // Bytes per second of one channel: 48000 at 2 bytes gives 96000.
  PutLE32(h + 28, rate * bytes);
  h[32] = uint8_t(bytes);
  h[33] = 0;
  h[34] = uint8_t(bytes * 8);
  h[35] = 0;
  h[36] = 0;
  h[37] = 0;
  std::memcpy(h + 38, "data", 4);
  PutLE32(h + 42, data);
}

namespace {

// A null buffer asks for count bytes of silence. The header is written first with its final size,
// and a file that can't be finished is erased.
bool WriteWaveFile(const std::string& fileName, const void* buffer, int64_t count) {
  TFd f(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (f.fd < 0) return false;
  NoteOwnTempFile(fileName);
  uint8_t h[kMonoWaveHeaderBytes];
  MakeMonoWaveHeader(h, count);
  bool ok = WriteAll(f.fd, h, sizeof h) == int64_t(sizeof h);
  if (ok && buffer) {
    ok = WriteAll(f.fd, buffer, count) == count;
  } else if (ok) {
    // One block of zeros is kept for all calls and written as often as needed, so long silence
    // takes no more memory than short.
    static const std::vector<uint8_t> zeros(64 * 1024, 0);
    for (int64_t left = count; ok && left > 0;) {
      const int64_t n = std::min<int64_t>(left, int64_t(zeros.size()));
      ok = WriteAll(f.fd, zeros.data(), n) == n;
      left -= n;
    }
  }
  // Close stands first so that it runs even when a write has already failed.
  ok = f.Close() && ok;
  if (!ok) ::unlink(fileName.c_str());
  return ok;
}

}  // namespace

bool WriteBufferAsWaveFile(const std::string& fileName, const void* buffer, int64_t count) {
  // A null buffer is swapped for a valid pointer with a count of 0, because null would mean
  // silence to WriteWaveFile. The result is a file with a header and no audio.
  return WriteWaveFile(fileName, buffer ? buffer : "", buffer ? count : 0);
}

// count is in bytes, not samples.
bool WriteSilenceWaveFile(const std::string& fileName, int64_t count) {
  return WriteWaveFile(fileName, nullptr, count);
}

}  // namespace vx
