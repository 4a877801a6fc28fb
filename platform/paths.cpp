#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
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

std::string TempFolderPath() {
  std::string h = VxHome();
  std::string p;
  if (!h.empty()) {
    p = h + "tmp";
  } else {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    p = (run && *run) ? std::string(run) + "/vxw" : "/tmp/vxw-" + std::to_string(getuid());
  }
  EnsureFolder(p, 0700);
  // The temp folder holds take and recovery files: it must be ours and private.
  struct stat st {};
  if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
    if ((st.st_mode & 077) != 0) chmod(p.c_str(), 0700);
  }
  return WithSlash(p);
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
