#include "core/open_url.h"

#include <cctype>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vx {

bool IsBrowsableUrl(const std::string& address) {
  auto startsWith = [&](const char* prefix) {
    const std::string p(prefix);
    if (address.size() <= p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(address[i])) != p[i]) return false;
    return true;
  };
  if (!startsWith("http://") && !startsWith("https://")) return false;
  for (unsigned char c : address)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string CompleteWebAddress(const std::string& address) {
  std::string upper = address;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.find("HTTP://") == std::string::npos && upper.rfind("WWW", 0) == 0) return "http://" + address;
  return address;
}

namespace {

// Waits for the process; true when it ended with status 0.
bool ExitedCleanly(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool OpenUrlInBrowser(const std::string& given) {
  const std::string address = CompleteWebAddress(given);
  if (!IsBrowsableUrl(address)) return false;
  // Everything the children use is made before the fork: another thread may
  // hold the allocator's lock at that moment.
  std::string arg = address;
  const char* const openers[] = {"xdg-open", "sensible-browser", "x-www-browser"};
  char* argvs[3][3];
  for (int i = 0; i < 3; ++i) {
    argvs[i][0] = const_cast<char*>(openers[i]);
    argvs[i][1] = arg.data();
    argvs[i][2] = nullptr;
  }
  // A child that hands the work to a grandchild and ends at once, so the
  // program never waits for a browser and no opener is left a zombie of ours.
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const pid_t worker = fork();
    if (worker != 0) _exit(worker > 0 ? 0 : 127);
    // The desktop's opener first; when it cannot open the address (no
    // program registered for it, or none started), the next one is tried.
    for (int i = 0; i < 3; ++i) {
      const char* opener = openers[i];
      char** argv = argvs[i];
      pid_t run = 0;
      if (posix_spawnp(&run, opener, nullptr, nullptr, argv, environ) != 0) continue;
      if (ExitedCleanly(run)) _exit(0);
    }
    _exit(127);
  }
  return ExitedCleanly(child);
}

}  // namespace vx
