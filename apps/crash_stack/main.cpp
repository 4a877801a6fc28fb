// vxw_stack: appends the stack of a process that met a fatal signal, with
// functions, files and lines from the debug information, to its crash log.
// The program's signal handler cannot read debug information, so it starts
// this program and waits while it reads the stopped process from outside.
//
//   vxw_stack <pid> <log file> <return address in hex>...
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/devices/frame_names.h"

int main(int argc, char** argv) {
  // The handler's blocked signals come along through execve: let them end us.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (argc < 4) return 2;
  const pid_t pid = static_cast<pid_t>(std::atol(argv[1]));
  std::vector<void*> frames;
  for (int i = 3; i < argc; ++i)
    frames.push_back(reinterpret_cast<void*>(static_cast<uintptr_t>(std::strtoull(argv[i], nullptr, 16))));
  std::string text = "Stack with files and lines:\r\n";
  for (const std::string& line : vx::DescribeFramesOf(pid, frames)) text += line + "\r\n";
  const int fd = ::open(argv[2], O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return 1;
  const char* p = text.data();
  size_t n = text.size();
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) break;
    p += w;
    n -= static_cast<size_t>(w);
  }
  ::close(fd);
  return n == 0 ? 0 : 1;
}
