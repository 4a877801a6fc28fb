#include "core/open_url.h"

#include <cctype>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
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
  // The openers run one after another on a thread of their own, so the
  // program never waits for a browser and each one is reaped: the desktop's
  // opener first; when it cannot open the address (no program registered for
  // it, or none started), the next one is tried.
  try {
    std::thread([address] {
      std::string arg = address;
      for (const char* opener : {"xdg-open", "sensible-browser", "x-www-browser"}) {
        char* argv[] = {const_cast<char*>(opener), arg.data(), nullptr};
        pid_t run = 0;
        if (posix_spawnp(&run, opener, nullptr, nullptr, argv, environ) != 0) continue;
        if (ExitedCleanly(run)) return;
      }
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace vx
