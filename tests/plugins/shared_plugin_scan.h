#pragma once
// One plug-in scan for the test cases that need the plug-in lists but do not
// test the scan itself. A full scan runs every installed LV2 plug-in once in
// the plug-in test program, some 20 s of processor time; ctest runs each case in a
// process of its own, so the scan is kept in the build folder
// (test-cache/plugin-scan/<key>/) and made once, under a lock, by the first
// case that asks. A case that uses it starts from the list files of that scan
// as the program does at its next start: the lists are trusted while their
// raw count matches the installed plug-ins.
//
// The key covers LV2_PATH, the bundles in its folders (names, sizes and
// times of their files) and the built scan code (vx_plugins, vx_lv2), so a
// change of any of them makes a new scan. The program makes its lists when
// its plug-in window is created at start-up: every start of the program in a
// test places them (tests/support/first_start.h), as a completed first start
// leaves them. A scan in which a plug-in hung or
// crashed is not kept (a loaded machine can make a good plug-in miss its
// time); the case then scans for itself, as without the shared scan.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "plugins/plugin_list.h"
#include "vx_test_paths.h"

extern char** environ;

namespace vx::test {

class SharedPluginScan {
 public:
  // The list files of the shared scan are put into the program folder;
  // false (and nothing put there) when no shared scan could be made.
  static bool Place() { return PlaceIn(PluginFilePath("")); }
  // The same into the program folder `programFolder` (with a trailing '/'),
  // for a program started in a home of its own.
  static bool PlaceIn(const std::string& programFolder) {
    const std::string from = Folder();
    if (from.empty()) return false;
    namespace fs = std::filesystem;
    const int lock = Lock(LOCK_SH);
    int lists = 0;
    std::error_code made;
    fs::create_directories(programFolder, made);
    for (const char* f : Files()) {
      std::error_code ec;
      if (!fs::exists(from + f)) continue;
      // An exclusion the program has just written (a load that never
      // returned) stays; the lists are always the scan's.
      const bool exclude = std::string(f) == "DXPlugExclude.ini";
      fs::copy_file(from + f, programFolder + f,
                    exclude ? fs::copy_options::skip_existing : fs::copy_options::overwrite_existing, ec);
      if (!ec && std::string(f).find("List") != std::string::npos) ++lists;
    }
    if (lock >= 0) ::close(lock);
    return lists == 2;
  }

 private:
  // The effect list last: a folder that holds it is complete.
  static std::vector<const char*> Files() { return {"DXPlugExclude.ini", "DXiPluginList.ini", "DXPluginList.ini"}; }
  static std::string Root() { return std::string(VX_BUILD_DIR) + "/test-cache/plugin-scan/"; }

  static int Lock(int how) {
    std::filesystem::create_directories(Root());
    const int fd = ::open((Root() + "lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (fd >= 0) ::flock(fd, how);
    return fd;
  }

  static void Mix(uint64_t& h, const std::string& s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;
  }
  static void MixFile(uint64_t& h, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Mix(h, path + " missing");
    Mix(h, path + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec));
  }
  static std::string Key() {
    uint64_t h = 14695981039346656037ull;
    const char* path = std::getenv("LV2_PATH");
    const std::string lv2 = path ? path : "";
    Mix(h, lv2);
    std::stringstream dirs(lv2);
    for (std::string dir; std::getline(dirs, dir, ':');) {
      std::error_code ec;
      std::vector<std::string> files;
      for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        files.push_back(it->path().string());
      std::sort(files.begin(), files.end());
      for (const std::string& f : files) MixFile(h, f);
    }
    MixFile(h, VX_PLUGINS_LIB);
    MixFile(h, VX_LV2_HOST_LIB);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
  }

  // The shared scan's folder, made when missing; empty when it cannot be had.
  static std::string Folder() {
    static const std::string folder = Make();
    return folder;
  }

  static std::string Make() {
    namespace fs = std::filesystem;
    const std::string key = Key();
    const std::string done = Root() + key + "/";
    const int lock = Lock(LOCK_EX);
    std::error_code ec;
    if (fs::exists(done + "DXPluginList.ini")) {
      if (lock >= 0) ::close(lock);
      return done;
    }
    // Holding the lock, nothing else is being made: a folder left half made,
    // or made by scan code older than the built one, is stale. Scans of other
    // plug-in paths made by the same code are kept: the test programs start
    // with different paths in turn.
    std::error_code tec;
    const auto built = std::max(fs::last_write_time(VX_PLUGINS_LIB, tec), fs::last_write_time(VX_LV2_HOST_LIB, tec));
    std::vector<fs::path> stale;
    for (const auto& e : fs::directory_iterator(Root(), ec)) {
      if (!e.is_directory()) continue;
      std::error_code wec;
      const std::string name = e.path().filename().string();
      if (name.find('.') != std::string::npos || fs::last_write_time(e.path(), wec) < built || wec)
        stale.push_back(e.path());
    }
    for (const fs::path& p : stale) fs::remove_all(p, ec);
    // The program's own first scan, by a program of its own with a home of
    // its own: the asking case's threads run, so no forked copy of it scans.
    const std::string home = Root() + key + ".making/";
    std::vector<std::string> env = {"VXW_HOME=" + home};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "VXW_HOME=", 9) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = VX_TEST_PLUGIN_SCAN;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    int status = 0;
    bool ran = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0;
    while (ran && ::waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) ran = false;
    ran = ran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream logFile(home + "program/PluginScanLog.log");
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    const bool clean = log.find("did not finish in time") == std::string::npos &&
                       log.find(") crashed in its test run") == std::string::npos;
    std::string made;
    if (ran && clean && fs::exists(home + "program/DXPluginList.ini") &&
        fs::exists(home + "program/DXiPluginList.ini")) {
      bool ok = fs::create_directories(done + ".part", ec);
      for (const char* f : Files())
        if (ok && fs::exists(home + "program/" + f)) {
          fs::copy_file(home + "program/" + f, done + ".part/" + f, ec);
          ok = !ec;
        }
      for (const char* f : Files())
        if (ok && fs::exists(done + ".part/" + f)) {
          fs::rename(done + ".part/" + f, done + f, ec);
          ok = !ec;
        }
      if (ok) made = done;
      fs::remove_all(done + ".part", ec);
    } else {
      std::fprintf(stderr, "shared plug-in scan not kept (%s); this case scans for itself\n",
                   !ran ? "the scan did not end well" : !clean ? "a plug-in hung or crashed" : "no list files");
    }
    fs::remove_all(home, ec);
    if (lock >= 0) ::close(lock);
    return made;
  }
};

}  // namespace vx::test
