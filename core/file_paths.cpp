/*
 * Splits, joins and resolves path texts, and keeps a current folder of the program's own, apart
 * from the process's working folder. The splitting functions work on the text alone and rest on
 * one search for the last separator. ExpandFileName completes relative names from the current
 * folder, and SetCurrentFolder uses it in turn before storing a new one. The stored folder is
 * shared state behind a mutex.
 */
#include "core/file_paths.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace vx {

namespace {

// Gives the length of the path when it ends in '/', so the name part is then empty and the folder
// part is the whole text.
size_t NameStart(const std::string& path) {
  size_t slash = path.rfind(PathSeparator);
  return slash == std::string::npos ? 0 : slash + 1;
}

void CopyToBuffer(const std::string& s, char* buf, size_t bufSize) {
  if (!buf || bufSize == 0) return;
  // One byte is kept back for the closing zero.
  std::string cut = CutUtf8(s, bufSize - 1);
  std::memcpy(buf, cut.data(), cut.size());
  buf[cut.size()] = 0;
}

// Not recursive: a function holding it must not call CurrentFolderPath or expand a relative name.
std::mutex currentFolderLock;
// Empty until first asked for: then the process's working folder.
std::string currentFolder;

}  // namespace

std::string CurrentFolderPath() {
  const std::lock_guard<std::mutex> hold(currentFolderLock);
  if (currentFolder.empty()) {
    std::vector<char> buf(4096);
    // When getcwd fails the text stays empty, so the caller gets an empty path and the next call
    // tries again.
    if (getcwd(buf.data(), buf.size())) currentFolder = buf.data();
  }
  return currentFolder;
}

bool SetCurrentFolder(const std::string& folder) {
  if (folder.empty()) return false;
  // Links resolved, as the system would show the folder after entering it.
  char real[PATH_MAX];
  // Expanded before the lock is taken, because a relative name makes ExpandFileName lock the same
  // mutex; the other order would deadlock.
  const std::string full = ExpandFileName(folder);
  struct stat st {};
  if (full.empty() || !::realpath(full.c_str(), real) || ::stat(real, &st) != 0 || !S_ISDIR(st.st_mode) ||
      ::access(real, X_OK) != 0)
    return false;
  const std::lock_guard<std::mutex> hold(currentFolderLock);
  currentFolder = real;
  return true;
}

std::string CutUtf8(const std::string& s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  // s[n] is the first byte left out. If it continues a character, that character's start must go
  // too: "aé" has 3 bytes, and a cut at 2 steps back to 1 and leaves "a".
  size_t n = maxBytes;
  // Step back over continuation bytes to the start of the cut character.
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::string& PossiblyRemoveSlash(std::string& path) {
  if (path.size() > 1 && path.back() == PathSeparator) path.pop_back();
  return path;
}

void AddSlash(std::string& path) {
  if (!path.empty() && path.back() != PathSeparator) path += PathSeparator;
}

void AddSlashShort(std::string& path, size_t maxLen) {
  // A text that already fills maxLen gets no slash, so callers cannot count on one at the end.
  if (path.size() > maxLen) path = CutUtf8(path, maxLen);
  if (!path.empty() && path.back() != PathSeparator && path.size() < maxLen) path += PathSeparator;
}

std::string WithSlash(const std::string& path) {
  std::string s = path;
  AddSlash(s);
  return s;
}

std::string FileNameOnly(const std::string& path) { return path.substr(NameStart(path)); }

std::string FileNameNoExt(const std::string& path) {
  std::string name = FileNameOnly(path);
  // Searched in the name alone, so a dot in a folder name does not count. "a.tar.gz" gives
  // "a.tar", and ".profile" gives an empty name.
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string PathNoExt(const std::string& path) { return FolderOfPath(path) + FileNameNoExt(path); }

std::string FolderOfPath(const std::string& path) { return path.substr(0, NameStart(path)); }

// The three parts joined give the path again: "/a/b.c" becomes "/a/", "b" and ".c".
void SplitPath(const std::string& path, std::string& folder, std::string& name, std::string& ext) {
  folder = FolderOfPath(path);
  std::string file = FileNameOnly(path);
  size_t dot = file.rfind('.');
  if (dot == std::string::npos) {
    name = file;
    ext.clear();
  } else {
    name = file.substr(0, dot);
    ext = file.substr(dot);
  }
}

void SplitPathP(const char* path, char* folder, char* name, char* ext, size_t bufSize) {
  std::string f, n, e;
  SplitPath(path ? std::string(path) : std::string(), f, n, e);
  CopyToBuffer(f, folder, bufSize);
  CopyToBuffer(n, name, bufSize);
  CopyToBuffer(e, ext, bufSize);
}

std::string ExpandFileName(const std::string& name) {
  std::string full;
  if (name.empty() || name[0] != PathSeparator) {
    const std::string current = CurrentFolderPath();
    // An empty result means the current folder is unknown; ExpandFileNameP and SetCurrentFolder
    // both treat it as failure.
    if (current.empty()) return std::string();
    full = WithSlash(current) + name;
  } else {
    full = name;
  }
  // Fold "." and ".." and doubled separators.
  std::vector<std::string> parts;
  size_t pos = 0;
  // Walks the parts between separators: "/a/./b/../c" leaves "a" and "c", giving "/a/c". Only the
  // text is folded, links are not followed here.
  while (pos <= full.size()) {
    size_t next = full.find(PathSeparator, pos);
    if (next == std::string::npos) next = full.size();
    std::string part = full.substr(pos, next - pos);
    // At the root there is nothing to drop, so "/../a" becomes "/a".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  std::string out;
  for (const auto& p : parts) out += PathSeparator + p;
  if (out.empty()) out = "/";
  // A name ending in a separator keeps it.
  if (full.back() == PathSeparator) AddSlash(out);
  return out;
}

bool ExpandFileNameP(char* buffer, size_t bufSize, const char* name) {
  if (!buffer || bufSize == 0) return false;
  std::string full = ExpandFileName(name ? name : "");
  CopyToBuffer(full, buffer, bufSize);
  // Strictly less, since the closing zero needs a byte: a path of 10 bytes needs a buffer of 11.
  return !full.empty() && full.size() < bufSize;
}

std::string ShortFileNamePart(const std::string& path) {
  std::string s = path.substr(NameStart(path));
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t' || s[b] == '\0')) ++b;
  size_t e = s.size();
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return CutUtf8(s.substr(b, e - b), ShortStringMax);
}

std::string GetShortExtension(const std::string& path) {
  std::string name = ShortFileNamePart(path);
  // The first dot counts here, unlike in FileNameNoExt: "a.tar.gz" gives "tar".
  size_t dot = name.find('.');
  if (dot == std::string::npos) return std::string();
  // Three characters, not bytes: a character may take several bytes in UTF-8.
  std::string ext = name.substr(dot + 1);
  size_t end = 0;
  // Each round takes a character's first byte, then the inner loop takes its continuation bytes.
  for (int chars = 0; end < ext.size() && chars < 3; ++chars) {
    ++end;
    while (end < ext.size() && (static_cast<unsigned char>(ext[end]) & 0xC0) == 0x80) ++end;
  }
  return ext.substr(0, end);
}

void ShortExtensionOf(const std::string& path, std::string& out) { out = GetShortExtension(path); }

void ShortStrFileTitle(const std::string& path, std::string& out) {
  std::string name = ShortFileNamePart(path);
  // Without a dot, find returns npos and substr keeps the whole name.
  out = name.substr(0, name.find('.'));
}

// The order matters: separators become blanks before the leading characters are stripped, so
// "../x" turns into ".. x" and then "x". Trailing blanks go last, because the length cut can leave
// one at the end. The fallback is returned unchanged.
std::string SafeFileNamePart(const std::string& name, const std::string& fallback) {
  constexpr size_t kMaxBytes = 120;
  std::string s;
  for (unsigned char c : name) s.push_back(c == '/' || c == '\\' || c < 0x20 || c == 0x7F ? ' ' : char(c));
  size_t start = 0;
  while (start < s.size() && (s[start] == '.' || s[start] == '-' || s[start] == ' ')) ++start;
  s.erase(0, start);
  if (s.size() > kMaxBytes) {
    size_t cut = kMaxBytes;
    // Never split a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s.empty() ? fallback : s;
}

bool PathIsInsideFolder(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  std::error_code ec;
  // weakly_canonical also accepts paths whose last parts do not exist yet. Relative paths would be
  // resolved from the process's working folder, not from currentFolder.
  const auto base = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  const auto target = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  auto b = base.begin(), t = target.begin();
  // Compares whole parts rather than characters, so "/a/bc" is not taken as inside "/a/b".
  for (; b != base.end(); ++b) {
    if (b->empty()) continue;  // the trailing '/' of the folder
    if (t == target.end() || *b != *t) return false;
    ++t;
  }
  // Something must remain after the folder's own parts: the folder itself, with or without a final
  // '/', does not count as inside.
  return t != target.end() && !t->empty();
}

}  // namespace vx
