#include "platform/file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

void SyncFolder(const std::string& folder) {
  int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

// Reads up to `limit` bytes; with `failOver`, one byte more than the limit
// marks the file too large instead of being cut off.
TFileRead ReadUpTo(const std::string& path, size_t limit, bool failOver, std::string& out) {
  TFileRead r;
  out.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r.Error = errno;
    return r;
  }
  r.Opened = true;
  char buf[65536];
  for (;;) {
    size_t want = sizeof buf;
    if (!failOver && limit - out.size() < want) want = limit - out.size();
    if (want == 0) break;
    ssize_t n = read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.Error = errno;
      break;
    }
    if (n == 0) break;
    if (failOver && static_cast<size_t>(n) > limit - out.size()) {
      r.TooLarge = true;
      out.clear();
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return r;
}

}  // namespace

TFileRead ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes) {
  return ReadUpTo(path, maxBytes, true, out);
}

TFileRead ReadFileHead(const std::string& path, size_t limit, std::string& out) {
  return ReadUpTo(path, limit, false, out);
}

std::vector<std::string> SplitFileLines(const std::string& data, size_t maxLineChars) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    size_t len = end - start;
    if (len > 0 && data[end - 1] == '\r') --len;
    if (len > maxLineChars) len = maxLineChars;
    lines.emplace_back(data, start, len);
    start = end + 1;
  }
  return lines;
}

TFileRead ReadFileLines(const std::string& path, std::vector<std::string>& lines, size_t maxLineChars) {
  std::string data;
  TFileRead r = ReadWholeFile(path, data);
  lines = SplitFileLines(data, maxLineChars);
  return r;
}

bool WriteFileReplacing(const std::string& path, const std::string& data, unsigned newFileMode) {
  size_t slash = path.rfind('/');
  std::string folder = FolderOf(path);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string tmpl = folder + "/." + base + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  auto fail = [&](int err) {
    if (fd >= 0) close(fd);
    unlink(name.data());
    errno = err;
    return false;
  };
  struct stat st {};
  mode_t mode;
  if (stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = static_cast<mode_t>(newFileMode) & ~mask;
  }
  if (fchmod(fd, mode) != 0) return fail(errno);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    fd = -1;
    return fail(errno);
  }
  fd = -1;
  if (rename(name.data(), path.c_str()) != 0) return fail(errno);
  SyncFolder(folder);
  return true;
}

bool CommitFileReplacing(const std::string& temp, const std::string& target) {
  const int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (fsync(fd) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return false;
  }
  close(fd);
  if (rename(temp.c_str(), target.c_str()) != 0) return false;
  SyncFolder(FolderOf(target));
  return true;
}

}  // namespace vx
