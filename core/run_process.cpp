#include "core/run_process.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "core/message_pump.h"
#include "core/ui_services.h"

extern char** environ;

namespace vx {

namespace {

// Asks the program's group to end, gives it two seconds, then kills it; the
// program is reaped either way.
void EndProgramGroup(pid_t pid) {
  kill(-pid, SIGTERM);
  for (int step = 0; step < 200; ++step) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) {
      kill(-pid, SIGKILL);  // anything it left running in its group
      return;
    }
    struct timespec ts {0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

int RunAndWait(const std::string& program, const std::vector<std::string>& args, int showMode) {
  if (program.empty()) return -1;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child starts with the default signal mask and handlers.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // A group of its own, so that Cancel ends whatever the program started too.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  pid_t pid = -1;
  // posix_spawnp reports a program that cannot be executed as an error.
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return -1;

  if (UiServices.OpenProgramWait) UiServices.OpenProgramWait(program);
  struct TCloseWait {
    ~TCloseWait() {
      if (UiServices.CloseProgramWait) UiServices.CloseProgramWait();
    }
  } closeWait;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      continue;
    }
    if (r < 0 && errno != EINTR) return -1;
    if (UiServices.ProgramWaitCancelled && UiServices.ProgramWaitCancelled()) {
      EndProgramGroup(pid);
      return kRunCancelled;
    }
    // Poll in short slices within each 100 ms step, so a quick program returns quickly.
    for (int slice = 0; slice < 20; ++slice) {
      struct timespec ts {0, 5 * 1000 * 1000};
      nanosleep(&ts, nullptr);
      siginfo_t info {};
      if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid) break;
    }
    ProcessAllMessages();
  }
}

}  // namespace vx
