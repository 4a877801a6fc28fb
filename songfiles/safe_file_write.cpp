/*
 * Writes bytes beside a target and moves them into place, turning errno into I/O result codes.
 * WriteBytesBeside and FinishFileBeside are the two halves for callers with work to do in between;
 * WriteWholeFile does both in one call.
 */
#include "songfiles/safe_file_write.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include "core/file_system.h"
#include "core/untyped_file.h"
#include "platform/file_io.h"

namespace vx {

int FinishFileBeside(const std::string& temp, const std::string& target, int code) {
  if (code == 0 && !CommitFileReplacing(temp, target)) code = IOCodeFromErrno(errno, true);
  if (code != 0) EraseFile(temp);
  return code;
}

int WriteWholeFile(const std::string& target, const std::string& bytes) {
  return WriteFileReplacing(target, bytes) ? 0 : IOCodeFromErrno(errno, true);
}

int WriteBytesBeside(const std::string& target, const void* bytes, size_t size, std::string& temp) {
  temp.clear();
  std::string name;
  const int fd = CreateFileBeside(target, name);
  if (fd < 0) return IOCodeFromErrno(errno, true);
  int code = 0;
  const auto* p = static_cast<const char*>(bytes);
  for (size_t done = 0; done < size && code == 0;) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // write may take part of the bytes: after 4 of 10, the next call sends the remaining 6. A
    // result of 0 is treated as a full disk, which also keeps the loop from running forever.
    if (n <= 0) code = IOCodeFromErrno(n < 0 ? errno : ENOSPC, true);
    else done += size_t(n);
  }
  // Closing can report a late write error; an earlier code takes precedence.
  if (::close(fd) != 0 && code == 0) code = IOCodeFromErrno(errno, true);
  if (code != 0) {
    ::unlink(name.c_str());
    return code;
  }
  temp = name;
  return 0;
}

}  // namespace vx
