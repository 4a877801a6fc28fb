#include "tests/support/x_server.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace vx::test {

namespace {

// Servers of parallel test processes start and stop one at a time. A server
// that is ending removes its socket file last; a new server given the same
// display number in that moment would lose its socket file to it, and its
// clients could not connect.
class TServerStartStopLock {
 public:
  TServerStartStopLock() : fd_(open("/tmp/vxw-test-xservers.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~TServerStartStopLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  TServerStartStopLock(const TServerStartStopLock&) = delete;
  TServerStartStopLock& operator=(const TServerStartStopLock&) = delete;

 private:
  int fd_;
};

void EndServer(TXServer& server) {
  if (server.Pid > 0) {
    kill(server.Pid, SIGTERM);
    waitpid(server.Pid, nullptr, 0);
  }
  server = {};
}

}  // namespace

TXServer StartPrivateXServer(const std::string& screen) {
  const TServerStartStopLock lock;
  TXServer server;
  const std::string xvfb = FindProgramOnPath({"Xvfb"});
  // Another test's server starting at the same moment can make one start
  // fail: a start that reports no display number is tried again.
  for (int attempt = 0; attempt < 5 && !xvfb.empty() && server.Pid == 0; ++attempt) {
    int fds[2] = {-1, -1};
    if (pipe(fds) != 0) break;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {xvfb, "-displayfd", fd, "-nolisten", "tcp", "-screen", "0", screen};
    std::vector<char*> av;
    for (std::string& a : args) av.push_back(a.data());
    av.push_back(nullptr);
    if (posix_spawn(&server.Pid, xvfb.c_str(), &actions, nullptr, av.data(), environ) != 0) server.Pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // The server writes the number and then a newline: the pipe stays open
    // until the whole line is read, or its second write fails and it exits.
    char buf[16] = {};
    ssize_t n = 0;
    while (server.Pid && n < ssize_t(sizeof(buf) - 1) && (n == 0 || buf[n - 1] != '\n')) {
      const ssize_t got = read(fds[0], buf + n, 1);
      if (got <= 0) break;
      n += got;
    }
    close(fds[0]);
    if (n > 0 && buf[0] >= '0' && buf[0] <= '9') {
      server.Display = ":" + std::to_string(std::atoi(buf));
    } else {
      EndServer(server);
    }
  }
  return server;
}

void StopPrivateXServer(TXServer& server) {
  if (server.Pid <= 0) return;
  const TServerStartStopLock lock;
  EndServer(server);
}

}  // namespace vx::test
