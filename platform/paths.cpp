#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <string>
#include <vector>

namespace vx {

namespace {

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

std::string HomeFolder() { return EnvOr("HOME", "/tmp"); }

std::string VxHome() {
  const char* v = std::getenv("VXW_HOME");
  return (v && *v) ? WithSlash(v) : std::string();
}

std::string MakeFolder(const std::string& path, unsigned mode) {
  std::string p = WithSlash(path);
  EnsureFolder(p, mode);
  return p;
}

}  // namespace

bool EnsureFolder(const std::string& folder, unsigned mode) {
  if (folder.empty()) return false;
  std::string path;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = folder.find('/', pos + 1);
    path = folder.substr(0, pos);
    if (path.empty()) continue;
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ProgramFolderPath() {
  std::string h = VxHome();
  if (!h.empty()) return MakeFolder(h + "program", 0755);
  return MakeFolder(EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share") + "/vxw", 0755);
}

std::string SettingsFolderPath() {
  std::string h = VxHome();
  if (!h.empty()) return MakeFolder(h + "settings", 0755);
  return MakeFolder(EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config") + "/vxw", 0755);
}

std::string DataFolderPath() {
  std::string h = VxHome();
  if (!h.empty()) return MakeFolder(h + "data", 0755);
  return MakeFolder(EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share") + "/vxw/data", 0755);
}

namespace {

std::mutex TempFolderLock;
std::string TempFolderAsked;  // the usual temp folder that was refused
std::string TempFolderMade;   // the private folder made in its stead
std::vector<std::string> TempFoldersMade;  // removed when the program ends
pid_t TempFolderMaker = 0;

void RemoveMadeTempFolders() {
  std::lock_guard<std::mutex> lock(TempFolderLock);
  // Only by the process that made them (a forked child leaves them alone).
  if (getpid() != TempFolderMaker) return;
  std::error_code ec;
  for (const std::string& f : TempFoldersMade) std::filesystem::remove_all(f, ec);
  TempFoldersMade.clear();
}

// A real folder (not a link) of this user with mode 0700. A folder of ours
// that others could only read or enter is made private; one that others
// could write is refused, as files planted there would be taken for ours.
bool OwnPrivateFolder(const std::string& p) {
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 022) != 0) return false;
  return (st.st_mode & 077) == 0 || chmod(p.c_str(), 0700) == 0;
}

}  // namespace

std::string TempFolderPath() {
  std::string h = VxHome();
  std::string p;
  std::string parent;
  if (!h.empty()) {
    p = h + "tmp";
    parent = h;
  } else if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    p = std::string(run) + "/vxw";
    parent = run;
  } else {
    parent = EnvOr("TMPDIR", "/tmp");
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    p = parent + "/vxw-" + std::to_string(getuid());
  }
  std::lock_guard<std::mutex> lock(TempFolderLock);
  // Once refused, the usual folder stays refused for this run.
  if (p == TempFolderAsked && !TempFolderMade.empty() && OwnPrivateFolder(TempFolderMade))
    return WithSlash(TempFolderMade);
  // The temp folder holds fixed file names: it must be ours and private.
  EnsureFolder(p, 0700);
  if (p != TempFolderAsked && OwnPrivateFolder(p)) return WithSlash(p);
  // Another user's, or one others may write: a fresh private folder instead.
  std::string templ = WithSlash(parent) + "vxw-" + std::to_string(getuid()) + "-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    std::string fallback = DataFolderPath() + "tmp";
    EnsureFolder(fallback, 0700);
    chmod(fallback.c_str(), 0700);
    return WithSlash(fallback);
  }
  // Made afresh in every run, so removed at its end.
  if (TempFolderMaker != getpid()) {
    TempFoldersMade.clear();
    TempFolderMaker = getpid();
    std::atexit(&RemoveMadeTempFolders);
  }
  TempFolderAsked = p;
  TempFolderMade = buf.data();
  TempFoldersMade.push_back(TempFolderMade);
  return WithSlash(TempFolderMade);
}

namespace {

std::string (*AudioFolderSource)() = nullptr;

// The folder made when missing; true when it is a real folder of this user,
// left with mode 0700.
bool PrivateFolder(const std::string& p) {
  EnsureFolder(p, 0700);
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(p.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

void SetAudioFolderSource(std::string (*source)()) { AudioFolderSource = source; }

std::string AudioTempFolderPath() {
  // On disk (not the memory-backed runtime folder): region files, undo copies
  // and the recovery song must neither fill memory nor vanish with a crash.
  const std::string chosen = AudioFolderSource ? AudioFolderSource() : std::string();
  if (!chosen.empty()) {
    const std::string p = WithSlash(chosen) + "vxw-audio";
    if (PrivateFolder(p)) return WithSlash(p);
  }
  const std::string p = DataFolderPath() + "audio/temp";
  PrivateFolder(p);
  return WithSlash(p);
}

std::string CreateUniqueTempFile(const std::string& folder, const std::string& stem, const std::string& ext) {
  std::string templ = WithSlash(folder) + stem + "-XXXXXX" + ext;
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  const int fd = mkstemps(buf.data(), static_cast<int>(ext.size()));
  if (fd < 0) return std::string();
  close(fd);
  return std::string(buf.data());
}

std::string ExecutableFolderPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "./";
  std::string s(buf, static_cast<size_t>(n));
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? "./" : s.substr(0, slash + 1);
}

std::string ResourceFolderPath() {
  const char* v = std::getenv("VXW_RESOURCES");
  if (v && *v) return WithSlash(v);
  // Installed layout: <prefix>/bin/vxw and <prefix>/share/vxw; build tree: <build>/resources.
  std::string exe = ExecutableFolderPath();
  struct stat st {};
  std::string installed = exe + "../share/vxw/";
  if (stat(installed.c_str(), &st) == 0) return installed;
  return exe + "resources/";
}

}  // namespace vx
