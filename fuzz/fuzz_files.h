#pragma once
// Files for the targets whose readers take a file name: one private folder in
// memory (/dev/shm) per process, made on first use and set as VXW_HOME before
// the program's folders are first asked for, so that the settings, program and
// temporary folders lie in it and the file written for each input never waits
// on a disk. The folder is removed when the process ends normally.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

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
inline bool WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace vx_fuzz
