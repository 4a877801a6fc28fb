#include "audioengine/take_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/folders.h"
#include "platform/paths.h"
#include "platform/wave_limits.h"

namespace vx {

namespace {

void PutLe(char* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

// Writes all of n bytes at the file position; the bytes that got there.
size_t WriteAll(int fd, const char* p, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  return done;
}

}  // namespace

bool TTakeFile::Create(const std::string& path, uint16_t channels, uint32_t rate, uint16_t bits,
                       uint32_t bufferBytes) {
  Close();
  // A format the header's fields cannot hold is refused before any product of it.
  if (!WaveFormatFits(rate, channels, bits)) {
    errno = EINVAL;
    return false;
  }
  // An earlier take of that name is replaced by a new file, never written
  // through a link left at the name.
  ::unlink(path.c_str());
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  path_ = path;
  failed_ = false;
  onDisk_ = 0;
  fill_ = 0;
  const uint16_t bytesPerSample = static_cast<uint16_t>((bits + 7) / 8);
  align_ = static_cast<uint16_t>(bytesPerSample * channels);
  char h[kHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  PutLe(h + 4, kHeaderBytes - 8, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe(h + 16, 18, 4);
  PutLe(h + 20, 1, 2);  // PCM
  PutLe(h + 22, channels, 2);
  PutLe(h + 24, rate, 4);
  PutLe(h + 28, rate * align_, 4);
  PutLe(h + 32, align_, 2);
  PutLe(h + 34, bits, 2);
  PutLe(h + 36, 0, 2);  // no extra format bytes follow
  std::memcpy(h + 38, "data", 4);
  PutLe(h + 42, 0, 4);
  if (WriteAll(fd_, h, kHeaderBytes) != kHeaderBytes) {
    const int e = errno;
    ::close(fd_);
    fd_ = -1;
    errno = e;
    return false;
  }
  buf_.assign(std::max<uint32_t>(bufferBytes, 4096), 0);
  return true;
}

bool TTakeFile::Flush() {
  if (fill_ == 0 || failed_) return !failed_;
  const size_t n = WriteAll(fd_, buf_.data(), fill_);
  onDisk_ += n;
  if (n != fill_) failed_ = true;
  fill_ = 0;
  return !failed_;
}

bool TTakeFile::Write(const void* data, size_t bytes) {
  if (fd_ < 0 || failed_) return false;
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    const size_t n = std::min(bytes, buf_.size() - fill_);
    std::memcpy(buf_.data() + fill_, p, n);
    fill_ += n;
    p += n;
    bytes -= n;
    if (fill_ == buf_.size() && !Flush()) return false;
  }
  return true;
}

bool TTakeFile::Close() {
  if (fd_ < 0) return true;
  Flush();
  // Only whole frames count; a torn last frame is left outside the chunk.
  uint64_t data = onDisk_ - onDisk_ % align_;
  if (data > 0xFFFFFFFFull - kHeaderBytes) data = (0xFFFFFFFFull - kHeaderBytes) / align_ * align_;
  if (data != onDisk_ || (data & 1)) {
    // Cut what is past the chunk; an odd chunk gets its pad byte.
    if (::ftruncate(fd_, static_cast<off_t>(kHeaderBytes + data)) != 0) failed_ = true;
  }
  uint64_t riff = kHeaderBytes - 8 + data;
  if (data & 1) {
    const char pad = 0;
    if (::pwrite(fd_, &pad, 1, static_cast<off_t>(kHeaderBytes + data)) == 1) riff += 1;
  }
  char size[4];
  PutLe(size, static_cast<uint32_t>(riff), 4);
  bool ok = ::pwrite(fd_, size, 4, 4) == 4;
  PutLe(size, static_cast<uint32_t>(data), 4);
  ok = ::pwrite(fd_, size, 4, 42) == 4 && ok;
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  buf_.clear();
  buf_.shrink_to_fit();
  return ok && !failed_;
}

std::string TakeFilePath(const char* stem, int32_t port) {
  const std::string folder = TempFolder.empty() ? TempFolderPath() : TempFolder;
  return folder + stem + std::to_string(port) + ".WAV";
}

}  // namespace vx
