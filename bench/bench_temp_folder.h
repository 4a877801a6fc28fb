#pragma once
// The private folder of one benchmark run under the system's temporary folder
// ("<prefix>-XXXXXX"): made on first use, removed with all it holds when the
// process ends normally, so that a run leaves nothing behind. Every benchmark
// that writes a file writes it there.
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

// Points the program's folders (VXW_HOME) into the run's private folder, so
// that a run makes nothing in the user's home either; the first call decides.
inline const std::string& BenchHome(const char* prefix = "vx-bench") {
  static const std::string home = [prefix] {
    const std::string h = BenchTempFolder(prefix) + "home/";
    ::setenv("VXW_HOME", h.c_str(), 1);
    return h;
  }();
  return home;
}

}  // namespace vx::bench
