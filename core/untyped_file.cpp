/*
 * Reads and writes files in fixed-size records over POSIX descriptors, turning errno values into
 * classic I/O codes. The open functions go through OpenWith, which clears the thread's pending
 * code; later calls set it only on failure, so an old code stays until IOResult takes it.
 * BlockWriteAt stands apart: it works in bytes and returns its code without touching the pending
 * one.
 */
#include "core/untyped_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

uint8_t FileMode = 2;

namespace {

// Like the run-time library's, the I/O result belongs to the calling thread.
thread_local int InOutRes = 0;

constexpr int kNotOpen = 103;

void Fail(int err, bool writing) { InOutRes = IOCodeFromErrno(err, writing); }

bool CheckOpen(TUntypedFile& f) {
  if (f.Handle >= 0) return true;
  InOutRes = kNotOpen;
  return false;
}

void OpenWith(TUntypedFile& f, int flags, uint8_t mode, uint32_t recSize) {
  if (f.Handle >= 0) CloseFile(f);
  InOutRes = 0;
  if (f.Name.empty()) {
    InOutRes = 2;
    return;
  }
  // O_CLOEXEC keeps the descriptor from leaking into programs started by exec; 0666 matters only
  // with O_CREAT and is narrowed by the umask.
  int fd = ::open(f.Name.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Any access other than read-only counts as writing, so an unlisted error gives 160 instead of
    // 161.
    Fail(errno, (flags & O_ACCMODE) != O_RDONLY);
    return;
  }
  // A folder cannot be opened as a file.
  struct stat st {};
  // A read-only open of a folder succeeds on Linux, so it has to be caught here; opening one for
  // writing already fails with EISDIR, also code 5.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    InOutRes = 5;
    return;
  }
  f.Handle = fd;
  // RecSize is a divisor in the transfer and position functions, so 0 becomes 1.
  f.RecSize = recSize == 0 ? 1 : recSize;
  f.OpenMode = mode;
}

}  // namespace

int IOResult() {
  int r = InOutRes;
  InOutRes = 0;
  return r;
}

int PendingIOResult() { return InOutRes; }

void SetIOResult(int code) { InOutRes = code; }

int IOCodeFromErrno(int err, bool writing) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case ETXTBSY:
    case EBUSY:
    case EEXIST: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EXDEV: return 17;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    case EROFS: return 150;
    default: return writing ? 160 : 161;  // EIO and the rest: a device fault
  }
}

TUntypedFile::~TUntypedFile() {
  // Closes directly instead of through CloseFile, leaving the pending I/O code untouched.
  if (Handle >= 0) ::close(Handle);
}

void AssignFile(TUntypedFile& f, const std::string& name) {
  if (f.Handle >= 0) CloseFile(f);
  f.Name = name;
}

void ResetFile(TUntypedFile& f, uint32_t recSize) {
  // Values above 2 are treated as read and write.
  uint8_t mode = FileMode > 2 ? 2 : FileMode;
  int flags = mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR;
  OpenWith(f, flags, mode, recSize);
}

void ResetFileReadOnly(TUntypedFile& f, uint32_t recSize) { OpenWith(f, O_RDONLY, 0, recSize); }

void RewriteFile(TUntypedFile& f, uint32_t recSize) {
  OpenWith(f, O_RDWR | O_CREAT | O_TRUNC, 2, recSize);
}

void OpenFileNoTruncate(TUntypedFile& f, uint32_t recSize) { OpenWith(f, O_RDWR, 2, recSize); }

bool FileIsOpen(const TUntypedFile& f) { return f.Handle >= 0; }

void BlockRead(TUntypedFile& f, void* buf, uint32_t count, uint32_t* done) {
  if (done) *done = 0;
  if (!CheckOpen(f)) return;
  if (f.OpenMode == 1) {
    InOutRes = 104;
    return;
  }
  // Widened before multiplying, so a large count does not wrap at 32 bits.
  size_t want = size_t(count) * f.RecSize;
  size_t got = 0;
  auto* p = static_cast<uint8_t*>(buf);
  while (got < want) {
    ssize_t n = ::read(f.Handle, p + got, want - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno, false);
      // After a read error *done stays 0, even if earlier passes moved bytes.
      return;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  // A partial record at the end is left unread, as a record file would.
  size_t whole = got / f.RecSize;
  // With 128-byte records and 300 bytes left, 2 records count and the position goes back 44 bytes.
  if (got % f.RecSize) lseek(f.Handle, -off_t(got % f.RecSize), SEEK_CUR);
  if (done) {
    *done = uint32_t(whole);
  } else if (whole < count) {
    InOutRes = 100;
  }
}

void BlockWrite(TUntypedFile& f, const void* buf, uint32_t count, uint32_t* done) {
  if (done) *done = 0;
  if (!CheckOpen(f)) return;
  if (f.OpenMode == 0) {
    InOutRes = 105;
    return;
  }
  size_t want = size_t(count) * f.RecSize;
  size_t put = 0;
  const auto* p = static_cast<const uint8_t*>(buf);
  while (put < want) {
    ssize_t n = ::write(f.Handle, p + put, want - put);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno, true);
      // Leaves the loop instead of returning, so done still receives the whole records written
      // before the error.
      break;
    }
    if (n == 0) break;
    put += size_t(n);
  }
  if (done) {
    *done = uint32_t(put / f.RecSize);
  } else if (put < want && InOutRes == 0) {
    // Set only when no code is pending, so the cause found by Fail is not overwritten.
    InOutRes = 101;
  }
}

void CloseFile(TUntypedFile& f) {
  if (!CheckOpen(f)) return;
  int fd = f.Handle;
  // Cleared before close(), so a failed close cannot lead to a second one on a descriptor number
  // that may be in use again.
  f.Handle = -1;
  // close() reports the late write errors of some file systems.
  if (::close(fd) != 0 && errno != EINTR) Fail(errno, true);
}

int BlockWriteAt(TUntypedFile& f, int64_t offset, const void* buf, uint32_t count) {
  if (!FileIsOpen(f)) return 103;
  if (f.OpenMode == 0) return 105;
  const auto* p = static_cast<const uint8_t*>(buf);
  uint32_t put = 0;
  while (put < count) {
    const ssize_t n = ::pwrite(f.Handle, p + put, count - put, off_t(offset + put));
    if (n < 0) {
      if (errno == EINTR) continue;
      return IOCodeFromErrno(errno, true);
    }
    // No progress counts as a full disk; going on could loop forever.
    if (n == 0) return 101;
    put += uint32_t(n);
  }
  return 0;
}

int64_t FileSizeRecs(TUntypedFile& f) {
  if (!CheckOpen(f)) return -1;
  struct stat st {};
  if (fstat(f.Handle, &st) != 0) {
    Fail(errno, false);
    return -1;
  }
  // Integer division leaves out a partial last record: 300 bytes in 128-byte records give 2.
  return int64_t(st.st_size) / f.RecSize;
}

int64_t FilePosRecs(TUntypedFile& f) {
  if (!CheckOpen(f)) return -1;
  off_t pos = lseek(f.Handle, 0, SEEK_CUR);
  if (pos < 0) {
    Fail(errno, false);
    return -1;
  }
  return int64_t(pos) / f.RecSize;
}

void SeekFile(TUntypedFile& f, int64_t rec) {
  if (!CheckOpen(f)) return;
  if (rec < 0) {
    InOutRes = 131;  // negative seek
    return;
  }
  if (lseek(f.Handle, off_t(rec) * f.RecSize, SEEK_SET) < 0) Fail(errno, false);
}

}  // namespace vx
