/*
 * Starts child programs with posix_spawnp and answers questions about executables from PATH, file
 * status and /proc. Opening a document is a spawn of xdg-open, and the PATH search puts its
 * candidates through the same executable test that callers can use. The functions share no state,
 * and ordinary failure comes back as false or an empty string.
 */
#include "platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vx {

bool SpawnProgram(const std::string& program, const std::vector<std::string>& args, pid_t* pid) {
  if (program.empty()) return false;
  std::vector<char*> argv;
  // The array borrows the strings' own buffers, so program and args must stay alive until
  // posix_spawnp returns.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  if (pid) *pid = child;
  // The child is reaped when it ends, so it never lingers as a zombie.
  std::thread([child] {
    int status = 0;
    // A signal can interrupt the wait with EINTR before the child has ended, so that case waits
    // again.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool OpenDocument(const std::string& document) {
  if (document.empty()) return false;
  // "--" is not understood by xdg-open; a name starting with "-" is made a path instead.
  const std::string arg = document[0] == '-' ? "./" + document : document;
  return SpawnProgram("xdg-open", {arg});
}

bool IsExecutableFile(const std::string& path) {
  // Directories can pass X_OK too, hence the regular file test.
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string ExecutableOfProcess(pid_t pid) {
  char buf[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  // readlink writes no terminating zero; the returned length bounds the string.
  const ssize_t n = readlink(link.c_str(), buf, sizeof(buf) - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<size_t>(n));
  // A replaced executable reads " (deleted)".
  const std::string deleted = " (deleted)";
  if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
    exe.resize(exe.size() - deleted.size());
  return exe;
}

std::string FindProgramOnPath(const std::vector<std::string>& names) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  const std::string all = path;
  // The order of names outranks the order of folders: the second name is tried only after the
  // first failed in every folder.
  for (const std::string& name : names) {
    size_t start = 0;
    while (start <= all.size()) {
      const size_t end = all.find(':', start);
      const std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!dir.empty() && IsExecutableFile(dir + "/" + name)) return dir + "/" + name;
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return {};
}

}  // namespace vx
