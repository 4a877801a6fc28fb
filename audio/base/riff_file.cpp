/*
 * Walks and builds nested chunks over one stdio stream, with pos_ and size_ kept beside it so that
 * bounds can be checked without asking the system. A reader calls OpenRead, DescendRiff, then
 * Descend and Ascend for the chunks it wants. A writer calls Create, CreateRiff and CreateChunk,
 * writes the data, calls Ascend from the inner chunk outwards, and ends with Close(true). New
 * headers first carry size 0; Ascend computes the size from pos_ and patches it in.
 */
#include "audio/base/riff_file.h"
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vx {

// Destroying an object without Close(true) throws the temporary file away, so a caller can return
// early on an error and leave the target as it was.
TRiffFile::~TRiffFile() { Close(false); }

bool TRiffFile::OpenRead(const std::string& path) {
  Close(false);
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return false;
  struct stat st;
  if (::fstat(::fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) {
    Close(false);
    return false;
  }
  size_ = st.st_size;
  pos_ = 0;
  writing_ = false;
  failed_ = false;
  error_ = 0;
  return true;
}

bool TRiffFile::Create(const std::string& path) {
  Close(false);
  std::string templ = path + ".XXXXXX";
  const int fd = ::mkstemp(templ.data());
  if (fd < 0) return false;
  // The file it replaces keeps its mode; a new one gets the umask's.
  TakeModeOfReplaced(fd, path);
  file_ = ::fdopen(fd, "w+b");
  if (!file_) {
    ::close(fd);
    ::unlink(templ.c_str());
    return false;
  }
  tempPath_ = templ;
  target_ = path;
  size_ = pos_ = 0;
  writing_ = true;
  failed_ = false;
  error_ = 0;
  return true;
}

bool TRiffFile::SetBuffer(size_t bytes) {
  // setvbuf must come before any other operation on the stream, so call this right after opening.
  // The stream uses the buffer until fclose, which is why Close frees it afterwards.
  if (!file_ || buffer_) return false;
  buffer_ = static_cast<char*>(std::malloc(bytes));
  if (!buffer_) return false;
  if (std::setvbuf(file_, buffer_, _IOFBF, bytes) != 0) {
    std::free(buffer_);
    buffer_ = nullptr;
    return false;
  }
  return true;
}

bool TRiffFile::Seek(int64_t pos) {
  if (!file_ || pos < 0) return false;
  if (::fseeko(file_, pos, SEEK_SET) != 0) return false;
  pos_ = pos;
  return true;
}

size_t TRiffFile::Read(void* buf, size_t n) {
  if (!file_ || pos_ >= size_) return 0;
  if (int64_t(n) > size_ - pos_) n = size_t(size_ - pos_);
  const size_t got = std::fread(buf, 1, n, file_);
  pos_ += int64_t(got);
  return got;
}

bool TRiffFile::Write(const void* buf, size_t n) {
  if (!file_ || !writing_) return false;
  // Cleared so that a short write which sets no errno is recorded as EIO and not as some older
  // error.
  errno = 0;
  const size_t put = std::fwrite(buf, 1, n, file_);
  pos_ += int64_t(put);
  if (pos_ > size_) size_ = pos_;
  if (put != n) {
    // Stays set until the next open, so one short write bars the commit even if later writes
    // succeed.
    failed_ = true;
    if (!error_) error_ = errno ? errno : EIO;
  }
  return put == n;
}

bool TRiffFile::ReadHeader(uint32_t& id, uint32_t& size) {
  uint8_t h[8];
  if (Read(h, 8) != 8) return false;
  id = GetLE32(h);
  size = GetLE32(h + 4);
  return true;
}

int64_t TRiffFile::ExtentEnd(const TRiffChunk& ck) const {
  const int64_t end = ck.DataOffset + int64_t(ck.Size);
  return end < size_ ? end : size_;
}

TRiffResult TRiffFile::DescendRiff(TRiffChunk& ck, uint32_t formType) {
  if (!file_) return TRiffResult::IOError;
  const int64_t start = pos_;
  uint32_t id = 0, size = 0;
  if (!ReadHeader(id, size)) return TRiffResult::NotFound;
  uint8_t form[4];
  if (id != kFourCCRiff || Read(form, 4) != 4 || GetLE32(form) != formType) {
    Seek(start);
    return TRiffResult::NotFound;
  }
  const int64_t dataOffset = start + 8;
  int64_t declared = size;
  if (declared == 0) declared = size_ - dataOffset;  // header never finished
  // A 1000-byte file whose header at 0 declares 5000 gets Size 992 and Cut.
  const bool cut = dataOffset + declared > size_;
  if (cut) declared = size_ - dataOffset;
  if (declared < 4) {
    Seek(start);
    return TRiffResult::Corrupt;
  }
  ck = TRiffChunk{kFourCCRiff, uint32_t(declared), formType, dataOffset, false, cut};
  return TRiffResult::Ok;
}

TRiffResult TRiffFile::Descend(TRiffChunk& ck, const TRiffChunk& parent, uint32_t id, bool mayBeCut) {
  if (!file_) return TRiffResult::IOError;
  const int64_t end = ExtentEnd(parent);
  int64_t at = pos_;
  if (at < parent.DataOffset) at = parent.DataOffset;
  while (at + 8 <= end) {
    if (!Seek(at)) return TRiffResult::IOError;
    uint32_t cid = 0, csize = 0;
    if (!ReadHeader(cid, csize)) return TRiffResult::IOError;
    const int64_t dataOffset = at + 8;
    if (dataOffset + int64_t(csize) > end) {
      if (!(mayBeCut && cid == id && end == size_)) return TRiffResult::Corrupt;
      ck = TRiffChunk{cid, uint32_t(size_ - dataOffset), 0, dataOffset, false, true};
      return TRiffResult::Ok;
    }
    if (cid == id) {
      ck = TRiffChunk{cid, csize, 0, dataOffset, false};
      return TRiffResult::Ok;
    }
    // The pad byte after odd data is not in the size field: a chunk at 12 with 17 bytes has its
    // data at 20, and the next one starts at 20 + 17 + 1 = 38.
    at = dataOffset + int64_t(csize) + (csize & 1);
  }
  return TRiffResult::NotFound;
}

TRiffResult TRiffFile::Ascend(TRiffChunk& ck) {
  if (!file_) return TRiffResult::IOError;
  if (!ck.Writing) {
    int64_t next = ck.DataOffset + int64_t(ck.Size) + (ck.Size & 1);
    // The last chunk may lack its pad byte, so the step is held at the file's end.
    if (next > size_) next = size_;
    return Seek(next) ? TRiffResult::Ok : TRiffResult::IOError;
  }
  // The position must stand at the end of the chunk's data here, as the size is the distance from
  // DataOffset.
  const int64_t bytes = pos_ - ck.DataOffset;
  if (bytes < 0) return TRiffResult::IOError;
  if (bytes > kMaxRiffChunkBytes) return TRiffResult::TooLarge;
  // The pad byte is left out of this chunk's size but moves pos_, so the parent's size, taken
  // later, includes it.
  if (bytes & 1) {
    const uint8_t pad = 0;
    if (!Write(&pad, 1)) return TRiffResult::IOError;
  }
  const int64_t after = pos_;
  uint8_t field[4];
  PutLE32(field, uint32_t(bytes));
  if (!Seek(ck.DataOffset - 4) || !Write(field, 4) || !Seek(after)) return TRiffResult::IOError;
  ck.Size = uint32_t(bytes);
  ck.Writing = false;
  return TRiffResult::Ok;
}

TRiffResult TRiffFile::CreateChunk(TRiffChunk& ck, uint32_t id) {
  if (!file_ || !writing_) return TRiffResult::IOError;
  uint8_t h[8];
  PutLE32(h, id);
  PutLE32(h + 4, 0);
  if (!Write(h, 8)) return TRiffResult::IOError;
  ck = TRiffChunk{id, 0, 0, pos_, true};
  return TRiffResult::Ok;
}

TRiffResult TRiffFile::CreateRiff(TRiffChunk& ck, uint32_t formType) {
  const TRiffResult r = CreateChunk(ck, kFourCCRiff);
  if (r != TRiffResult::Ok) return r;
  uint8_t form[4];
  PutLE32(form, formType);
  if (!Write(form, 4)) return TRiffResult::IOError;
  ck.FormType = formType;
  return TRiffResult::Ok;
}

bool TRiffFile::Close(bool commit) {
  bool ok = true;
  if (file_) {
    const auto note = [this, &ok] {
      ok = false;
      if (!error_) error_ = errno ? errno : EIO;
    };
    errno = 0;
    // Buffered bytes may meet a full disk only here, so a failed flush or close bars the rename
    // just as a failed write does.
    if (std::fflush(file_) != 0) note();
    if (std::fclose(file_) != 0) note();
    file_ = nullptr;
  }
  std::free(buffer_);
  buffer_ = nullptr;
  if (!tempPath_.empty()) {
    if (commit && ok && !failed_) {
      if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) ok = false;
    } else {
      // Discarding on request is a success; a commit refused after a failed write is not.
      ok = ok && !commit;
    }
    if (!ok || !commit) ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }
  writing_ = false;
  return ok;
}

}  // namespace vx
