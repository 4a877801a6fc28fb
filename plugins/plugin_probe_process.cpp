// The plug-in test runs: copies of the test program (vxw_plugin_probe, beside
// the program) started with posix_spawn, never a forked copy of this program,
// whose windows, audio and timer threads may hold locks a forked copy would
// wait on for ever. Everything the new process gets (arguments, the answer
// pipe as its descriptor 3, the signal set-up) is made before it is started.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/paths.h"
#include "platform/plugins/lv2_host.h"
#include "platform/plugins/plugin_probe.h"
#include "plugins/plugin_list.h"

extern char** environ;

namespace vx {

namespace {

using TClock = std::chrono::steady_clock;

// How often a waiting scan lets its progress window paint.
constexpr auto kPaintEvery = std::chrono::milliseconds(50);

struct TProbeProcess {
  pid_t Pid = -1;
  int Fd = -1;
};

// Starts the test program with these arguments; false, with the reason, when
// it cannot be started.
bool StartProbeProcess(const std::vector<std::string>& args, TProbeProcess& p, std::string& why) {
  const std::string program = ExecutableFolderPath() + kPluginProbeProgramName;
  std::vector<std::string> strings;
  strings.reserve(args.size() + 1);
  strings.push_back(program);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    why = std::string("no pipe for the plug-in test program: ") + std::strerror(errno);
    return false;
  }
  // The write end becomes descriptor 3 of the new process; one that already
  // is 3 moves first (a dup2 onto itself would leave it closed at the exec).
  if (fds[1] == kPluginProbeReplyFd) {
    const int moved = ::fcntl(fds[1], F_DUPFD_CLOEXEC, kPluginProbeReplyFd + 1);
    ::close(fds[1]);
    fds[1] = moved;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kPluginProbeReplyFd);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int e = fds[1] < 0 ? errno
                           : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (fds[1] >= 0) ::close(fds[1]);
  if (e != 0) {
    ::close(fds[0]);
    why = "The plug-in test program " + program + " cannot be started: " + std::strerror(e);
    return false;
  }
  p.Pid = pid;
  p.Fd = fds[0];
  return true;
}

void EndProbeProcess(TProbeProcess& p, bool kill) {
  if (kill) ::kill(p.Pid, SIGKILL);
  ::close(p.Fd);
  int status = 0;
  while (::waitpid(p.Pid, &status, 0) < 0 && errno == EINTR) {
  }
  p = {};
}

// One copy of the test program running a contiguous share of the plug-ins in
// turn; `Next` is the plug-in it is running now, once it said it is ready.
struct TProbeShare {
  size_t Next = 0;
  size_t End = 0;
  TProbeProcess Process;
  bool Ready = false;
  TClock::time_point Deadline;
};

TClock::duration ProbeTimeout() { return std::chrono::milliseconds(PluginListVars.PluginProbeTimeoutMs); }
// Starting the test program and loading its descriptions is no plug-in's
// time: a busy machine may take long over it.
TClock::duration StartTimeout() { return std::max<TClock::duration>(ProbeTimeout(), std::chrono::seconds(20)); }

bool StartShare(TProbeShare& s, const std::vector<std::string>& uris, std::string& why) {
  std::vector<std::string> args = {"lv2"};
  for (const std::string& folder : Lv2LoadedBundleFolders()) {
    args.push_back("--bundle");
    args.push_back(folder);
  }
  args.insert(args.end(), uris.begin() + static_cast<std::ptrdiff_t>(s.Next),
              uris.begin() + static_cast<std::ptrdiff_t>(s.End));
  if (!StartProbeProcess(args, s.Process, why)) return false;
  s.Ready = false;
  s.Deadline = TClock::now() + StartTimeout();
  return true;
}

}  // namespace

std::vector<TProbeResult> ProbePluginsOutOfProcess(const std::vector<std::string>& uris,
                                                   void (*progress)(int done, int total), std::string* why) {
  std::vector<TProbeResult> out(uris.size(), TProbeResult::Failed);
  if (uris.empty()) return out;
  int done = 0;
  const int total = static_cast<int>(uris.size());
  auto tell = [&] {
    if (progress && done < total) progress(done, total);
  };
  auto finish = [&](TProbeShare& s, TProbeResult r) {
    out[s.Next++] = r;
    ++done;
    tell();
  };
  std::string notRunWhy;
  // The plug-ins a copy of the test program could not reach: not run.
  auto giveUp = [&](TProbeShare& s, const std::string& reason) {
    if (notRunWhy.empty()) notRunWhy = reason;
    while (s.Next < s.End) finish(s, TProbeResult::NotRun);
  };
  // A few copies at once, one per processor: the scan of a few hundred
  // installed plug-ins then takes a fraction of the time.
  const size_t copies =
      std::min<size_t>({uris.size(), 4, std::max<size_t>(1, std::thread::hardware_concurrency())});
  std::vector<TProbeShare> shares(copies);
  for (size_t k = 0; k < copies; ++k) {
    shares[k].Next = k * uris.size() / copies;
    shares[k].End = (k + 1) * uris.size() / copies;
  }
  TClock::time_point painted = TClock::now();
  for (;;) {
    // A share without a copy gets a new one for the plug-ins after the one
    // that crashed or hung.
    for (TProbeShare& s : shares) {
      std::string reason;
      if (s.Process.Pid < 0 && s.Next < s.End && !StartShare(s, uris, reason)) giveUp(s, reason);
    }
    std::vector<pollfd> polled;
    std::vector<TProbeShare*> running;
    TClock::time_point now = TClock::now();
    TClock::duration wait = ProbeTimeout();
    for (TProbeShare& s : shares) {
      if (s.Process.Pid < 0) continue;
      polled.push_back(pollfd{s.Process.Fd, POLLIN, 0});
      running.push_back(&s);
      wait = std::min(wait, s.Deadline - now);
    }
    if (running.empty()) break;
    if (progress) wait = std::min<TClock::duration>(wait, kPaintEvery);
    const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
    const int n = ::poll(polled.data(), polled.size(), static_cast<int>(std::max<int64_t>(0, waitMs)));
    if (n < 0 && errno != EINTR) {
      const std::string reason = std::string("The plug-in test program could not be watched: ") + std::strerror(errno);
      for (TProbeShare* s : running) {
        EndProbeProcess(s->Process, true);
        giveUp(*s, reason);
      }
      break;
    }
    now = TClock::now();
    if (progress && now - painted >= kPaintEvery) {
      tell();
      painted = now;
    }
    for (size_t k = 0; k < running.size(); ++k) {
      TProbeShare& s = *running[k];
      if (n <= 0 || polled[k].revents == 0) {
        if (now < s.Deadline) continue;
        EndProbeProcess(s.Process, true);
        // Stuck before its first plug-in, the copy says nothing of any.
        if (s.Ready) finish(s, TProbeResult::Hung);
        else giveUp(s, "The plug-in test program did not start its work in time.");
        continue;
      }
      char r = 0;
      const ssize_t got = ::read(s.Process.Fd, &r, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got == 1 && !s.Ready && r == 'r') {
        s.Ready = true;
        s.Deadline = now + ProbeTimeout();
      } else if (got == 1 && s.Ready) {
        finish(s, r == 'o' ? TProbeResult::Ok : TProbeResult::Failed);
        s.Deadline = now + ProbeTimeout();
        // Every answer is in: what the copy does on its way out is no matter.
        if (s.Next == s.End) EndProbeProcess(s.Process, true);
      } else {
        EndProbeProcess(s.Process, false);
        // Ended without a word about this plug-in; or before it was ready.
        if (s.Ready) finish(s, TProbeResult::Crashed);
        else giveUp(s, "The plug-in test program ended before its work began.");
      }
    }
  }
  // A copy that dies may take the blame off the plug-in before it (a thread
  // it left behind, a handler it installed): a plug-in found crashed among
  // others is run again alone, and only a crash there counts.
  if (uris.size() > 1)
    for (size_t i = 0; i < uris.size(); ++i)
      if (out[i] == TProbeResult::Crashed) out[i] = ProbePluginsOutOfProcess({uris[i]}, nullptr, why)[0];
  if (why && !notRunWhy.empty()) *why = notRunWhy;
  return out;
}

bool ProbeVstPluginOutOfProcess(const std::string& path, bool& isSynth, int timeoutMs) {
  isSynth = false;
  TProbeProcess p;
  std::string why;
  if (!StartProbeProcess({"vst", path}, p, why)) return false;
  pollfd polled{p.Fd, POLLIN, 0};
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  int n;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    n = ::poll(&polled, 1, static_cast<int>(std::max<int64_t>(0, left)));
    if (!(n < 0 && errno == EINTR)) break;
  }
  char r = 0;
  const bool got = n > 0 && ::read(p.Fd, &r, 1) == 1;
  EndProbeProcess(p, !got);
  if (!got || r == 'f') return false;
  isSynth = r == 's';
  return true;
}

}  // namespace vx
