#pragma once
// The private folder of one benchmark run under the system's temporary folder
// ("<prefix>-XXXXXX"): made on first use, removed with all it holds when the
// process ends normally, so that a run leaves nothing behind.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace vx::bench {

// The folder, ending in '/'; the prefix of the first call names it.
inline const std::string& BenchTempFolder(const char* prefix = "vx-bench") {
  static char made[4096];
  static const std::string folder = [prefix] {
    std::error_code ec;
    std::string templ = (std::filesystem::temp_directory_path(ec) / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(templ.data())) {
      std::perror(templ.c_str());
      std::exit(1);
    }
    std::snprintf(made, sizeof made, "%s", templ.c_str());
    std::atexit([] {
      std::error_code e;
      std::filesystem::remove_all(made, e);
    });
    return templ + "/";
  }();
  return folder;
}

}  // namespace vx::bench
