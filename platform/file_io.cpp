#include "platform/file_io.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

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

std::string FileWrittenThrough(const std::string& path) {
  std::string p = path;
  // As many links as the kernel follows in a path.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string link(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = readlink(p.c_str(), link.data(), link.size());
    if (n <= 0 || size_t(n) >= link.size()) return p;
    link.resize(size_t(n));
    if (link[0] == '/') {
      p = link;
    } else {
      const size_t slash = p.rfind('/');
      p = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + link;
    }
  }
  return p;
}

namespace {

// "." + base + "." + six letters or digits (what CreateFileBeside names),
// this user's regular file, not written for kStalePartialSeconds.
bool IsStalePartialFile(const std::string& folder, const std::string& name, time_t now,
                        const std::function<bool(const std::string& base)>& ownBase) {
  if (name.size() < 10 || name[0] != '.' || name[name.size() - 7] != '.') return false;
  for (size_t i = name.size() - 6; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  if (!ownBase(name.substr(1, name.size() - 8))) return false;
  struct stat st {};
  if (lstat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return false;
  return now - st.st_mtime > kStalePartialSeconds;
}

void RemoveStale(const std::string& folderPath, const std::function<bool(const std::string& base)>& ownBase) {
  std::string folder = folderPath.empty() ? std::string("./") : folderPath;
  if (folder.back() != '/') folder += '/';
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  const time_t now = time(nullptr);
  std::vector<std::string> doomed;
  while (dirent* e = readdir(d))
    if (IsStalePartialFile(folder, e->d_name, now, ownBase)) doomed.push_back(folder + e->d_name);
  closedir(d);
  for (const std::string& f : doomed) unlink(f.c_str());
}

// The stale partial files of each folder written in this run, by the base
// name they were written for. A folder is read once, on its first write: a
// write that is killed leaves its file for the next run, and the folders
// written to (the audio temporary folder above all) can hold many files.
struct TStaleCache {
  std::mutex Lock;
  std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> Folders;
};

TStaleCache& StaleCache() {
  static TStaleCache cache;
  return cache;
}

void RemoveStaleOfBase(const std::string& folder, const std::string& base) {
  TStaleCache& cache = StaleCache();
  std::vector<std::string> doomed;
  {
    std::lock_guard<std::mutex> hold(cache.Lock);
    auto found = cache.Folders.find(folder);
    if (found == cache.Folders.end()) {
      std::unordered_map<std::string, std::vector<std::string>>& byBase = cache.Folders[folder];
      if (DIR* d = opendir(folder.c_str())) {
        const time_t now = time(nullptr);
        while (dirent* e = readdir(d)) {
          const std::string name = e->d_name;
          std::string base;
          if (IsStalePartialFile(folder, name, now, [&base](const std::string& b) { return base = b, true; }))
            byBase[base].push_back(name);
        }
        closedir(d);
      }
      found = cache.Folders.find(folder);
    }
    auto names = found->second.find(base);
    if (names == found->second.end()) return;
    doomed = std::move(names->second);
    found->second.erase(names);
  }
  // Checked again: the file may have been written or replaced since.
  const time_t now = time(nullptr);
  for (const std::string& name : doomed)
    if (IsStalePartialFile(folder, name, now, [&base](const std::string& b) { return b == base; }))
      unlink((folder + name).c_str());
}

}  // namespace

void RemoveStalePartialFiles(const std::string& folder, bool (*ownName)(const std::string& base)) {
  RemoveStale(folder, ownName);
}

int CreateFileBeside(const std::string& targetPath, std::string& temp) {
  // Through a link the file is written beside the file the link names.
  const std::string target = FileWrittenThrough(targetPath);
  size_t slash = target.rfind('/');
  std::string folder = FolderOf(target);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (folder.back() != '/') folder += '/';
  // The name gains 8 characters: a long one is cut to stay within a name's
  // 255 bytes.
  if (base.size() > 200) base.resize(200);
  // What an earlier write of this file left when it was killed goes first.
  RemoveStaleOfBase(folder, base);
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, 0) != sizeof bits)
      bits = (uint64_t(getpid()) << 32) ^ uint64_t(clock()) ^ (uint64_t(attempt) * 0x9E3779B97F4A7C15ull);
    std::string name = folder + "." + base + ".";
    for (int i = 0; i < 6; ++i, bits /= 62) name += kLetters[bits % 62];
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      temp = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

std::string CreateEmptyFileBeside(const std::string& target) {
  std::string temp;
  const int fd = CreateFileBeside(target, temp);
  if (fd < 0) return std::string();
  close(fd);
  return temp;
}

bool TakeModeOfReplaced(int fd, const std::string& target, unsigned newFileMode) {
  struct stat st {};
  mode_t mode;
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // The group first: changing it may clear the set-group-id bit.
    mode = st.st_mode & 07777;
    struct stat own {};
    if (fstat(fd, &own) == 0 && own.st_gid != st.st_gid && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // A group the user may not give: the file stays in the user's own
      // group, which gets no more than others had.
      mode = (mode & ~mode_t(S_ISGID | 070)) | ((mode & 07) << 3);
    }
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = static_cast<mode_t>(newFileMode) & ~mask & 07777;
  }
  return fchmod(fd, mode) == 0;
}

bool WriteFileReplacing(const std::string& path, const std::string& data, unsigned newFileMode) {
  std::string name;
  int fd = CreateFileBeside(path, name);
  if (fd < 0) return false;
  auto fail = [&](int err) {
    if (fd >= 0) close(fd);
    unlink(name.c_str());
    errno = err;
    return false;
  };
  if (!TakeModeOfReplaced(fd, path, newFileMode)) return fail(errno);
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
  const std::string target = FileWrittenThrough(path);
  if (rename(name.c_str(), target.c_str()) != 0) return fail(errno);
  SyncFolder(FolderOf(target));
  return true;
}

bool PrepareFileToReplace(const std::string& temp, const std::string& target) {
  const int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  if (!TakeModeOfReplaced(fd, target) || fsync(fd) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return false;
  }
  return close(fd) == 0;
}

bool CommitFileReplacing(const std::string& temp, const std::string& target) {
  if (!PrepareFileToReplace(temp, target)) return false;
  const std::string file = FileWrittenThrough(target);
  if (rename(temp.c_str(), file.c_str()) != 0) return false;
  SyncFolder(FolderOf(file));
  return true;
}

}  // namespace vx
