#include "tests/support/x_server.h"

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace vx::test {

TXServer StartPrivateXServer(const std::string& screen) {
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
      StopPrivateXServer(server);
    }
  }
  return server;
}

void StopPrivateXServer(TXServer& server) {
  if (server.Pid > 0) {
    kill(server.Pid, SIGTERM);
    waitpid(server.Pid, nullptr, 0);
  }
  server = {};
}

}  // namespace vx::test
