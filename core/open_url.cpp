#include "core/open_url.h"

#include <cctype>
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

bool OpenUrlInBrowser(const std::string& given) {
  const std::string address = CompleteWebAddress(given);
  if (!IsBrowsableUrl(address)) return false;
  // A child that starts the opener and ends at once, so the opener is never
  // left a zombie of ours however long the browser runs.
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    std::string arg = address;
    for (const char* opener : {"xdg-open", "sensible-browser", "x-www-browser"}) {
      char* argv[] = {const_cast<char*>(opener), arg.data(), nullptr};
      pid_t grandchild = 0;
      if (posix_spawnp(&grandchild, opener, nullptr, nullptr, argv, environ) == 0) _exit(0);
    }
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vx
