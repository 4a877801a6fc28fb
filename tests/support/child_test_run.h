#pragma once
// Runs one test of this test program again in a child process of its own,
// with more environment: for what a process does once only (a library opened
// on first use). The child's test is named DISABLED_..., so it runs only when
// asked for here. Its output (standard output and error) comes back.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_home.h"

namespace vx::test {

struct TChildTestRun {
  int Status = -1;  // exit code; -1 when killed
  std::string Output;
};

inline TChildTestRun RunTestInChild(const std::string& test, const std::vector<std::string>& env) {
  const std::string outPath = MakeTempDir("child") + "output.txt";
  const std::string filter = "--gtest_filter=" + test;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) _exit(125);
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    ::execl("/proc/self/exe", "child", filter.c_str(), "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(outPath)};
}

// Whether a mapped file of this process has `name` in its path.
inline bool LibraryMapped(const std::string& name) {
  return ReadFileBytes("/proc/self/maps").find(name) != std::string::npos;
}

inline int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace vx::test
