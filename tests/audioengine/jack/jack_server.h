#pragma once
// A JACK server with its dummy driver under a private name, for the tests
// that drive the "JACK" audio driver; every client of the test process finds
// it through JACK_DEFAULT_SERVER.
#include <jack/jack.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_home.h"

extern char** environ;

namespace vx::test {

// Starts jackd at the rate and buffer size; its pid, -1 when it cannot run.
inline pid_t StartDummyJackd(const std::string& tag, int rate, int frames, int channels = 2) {
  const std::string name = "vxtest-" + tag + "-" + std::to_string(getpid());
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  const std::string log = TestHome() + "jackd.log";
  std::vector<std::string> args = {"/usr/bin/jackd", "-n", name, "-d", "dummy", "-r", std::to_string(rate), "-p",
                                   std::to_string(frames), "-C", std::to_string(channels), "-P", std::to_string(channels)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  if (access(argv[0], X_OK) != 0 || posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  // The server answers once a client can open.
  for (int i = 0; i < 100 && pid > 0; ++i) {
    if (jack_client_t* c = jack_client_open("wait", JackNoStartServer, nullptr)) {
      jack_client_close(c);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return pid;
}

inline void StopDummyJackd(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status;
  for (int i = 0; i < 250 && waitpid(pid, &status, WNOHANG) != pid; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(pid, SIGKILL);
  waitpid(pid, &status, WNOHANG);
  pid = -1;
  unsetenv("JACK_DEFAULT_SERVER");
}

}  // namespace vx::test
