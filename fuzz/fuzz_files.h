#pragma once
// Files for the targets whose readers take a file name: one private folder in
// memory (/dev/shm) per process, made on first use and set as VXW_HOME before
// the program's folders are first asked for, so that the settings, program and
// temporary folders lie in it and the file written for each input never waits
// on a disk. The folder is removed when the process ends normally.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vx_fuzz {

inline const std::string& FuzzHome() {
  static const std::string home = [] {
    char templ[] = "/dev/shm/vxfuzz-XXXXXX";
    const char* made = ::mkdtemp(templ);
    std::string h = made ? made : "/tmp";
    ::setenv("VXW_HOME", h.c_str(), 1);
    // Kept apart from this string, which is gone before the exit handler runs.
    static char made_copy[sizeof templ];
    if (made) {
      std::snprintf(made_copy, sizeof made_copy, "%s", made);
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made_copy, ec);
      });
    }
    return h + "/";
  }();
  return home;
}

// Writes the input as the file at path; false when it could not be written.
// Plain descriptors, not stdio: a stream's heap blocks are counted as this
// input's allocations but not its frees, and libFuzzer then runs a full leak
// check after every input.
inline bool WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  return ::close(fd) == 0 && done == size;
}

// Patches a fixed-size record too large for one input: each patch is a
// 3-byte little-endian offset, a length byte and that many bytes. Lets the
// fuzzer reach fields anywhere in a record that starts out valid or zero.
inline void ApplyPatches(std::vector<uint8_t>& record, const uint8_t* data, size_t size) {
  if (record.empty()) return;
  size_t i = 0;
  while (i + 4 <= size) {
    const size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8 | size_t(data[i + 2]) << 16) % record.size();
    size_t n = data[i + 3];
    i += 4;
    n = std::min(n, size - i);
    for (size_t k = 0; k < n && at + k < record.size(); ++k) record[at + k] = data[i + k];
    i += n;
  }
}

}  // namespace vx_fuzz
