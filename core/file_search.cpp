/*
 * Walks a folder, and its subfolders if asked, and gathers the names that match a wildcard mask.
 * Both list functions go through Collect, which settles the start folder, runs one TSearch and
 * trims its result to the limit. Subfolders are searched before a folder's own names are tested,
 * so deeper matches come first. Messages are processed during the walk, so other code of the
 * program can run before a search returns.
 */
#include "core/file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/message_pump.h"

namespace vx {

namespace {

// Changes ASCII letters only; the bytes of multi-byte characters pass unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool MatchFrom(const char* m, const char* n) {
  // Iterative wildcard match with one backtrack point for the last '*'.
  const char* star = nullptr;
  // Where the name is taken up again after a mismatch. With "*ab" against "aab", the first try
  // fails at the second "a"; the star then takes one character and "ab" matches the rest.
  const char* resume = nullptr;
  while (*n) {
    if (*m == '*') {
      star = m++;
      resume = n;
    } else if (*m == '?' || (*m && Lower(*m) == Lower(*n))) {
      ++m;
      ++n;
    } else if (star) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*m == '*') ++m;
  // The name is used up, so the mask must be too; trailing stars were skipped because they match
  // nothing as well.
  return *m == 0;
}

struct TEntry {
  std::string name;
  bool folder;
};

// The entries of a folder except "." and "..", sorted without regard to case
// as a directory listing shows them.
std::vector<TEntry> ListFolder(const std::string& folder) {
  std::vector<TEntry> out;
  DIR* d = opendir(folder.c_str());
  // A folder that cannot be opened counts as empty, and the search goes on.
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // stat follows links, so a link to a folder is a folder here, while a broken link is listed as
    // a plain entry. The folder text must end in '/'.
    bool isFolder = ::stat((folder + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    out.push_back({name, isFolder});
  }
  closedir(d);
  std::sort(out.begin(), out.end(), [](const TEntry& a, const TEntry& b) {
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char x, char y) {
                                          // Compared as unsigned, so bytes from 0x80 up sort after
                                          // ASCII.
                                          return static_cast<unsigned char>(Lower(x)) < static_cast<unsigned char>(Lower(y));
                                        });
  });
  return out;
}

struct TSearch {
  std::string mask;
  bool recursive;
  bool maskFilter;
  int32_t limit;
  std::vector<std::string> found;
  // Folders already searched, so that a link back up the tree ends the walk.
  std::set<std::pair<dev_t, ino_t>> visited;

  void Search(const std::string& folder, const std::string& relative) {
    struct stat st {};
    // Device and inode identify a folder whatever path led to it, so one reached twice is searched
    // once.
    if (::stat(folder.c_str(), &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second) return;
    std::vector<TEntry> entries = ListFolder(folder);
    if (recursive) {
      for (const TEntry& e : entries) {
        if (!e.folder) continue;
        // Only stops entering further subfolders; found can still pass the limit, and Collect
        // trims it.
        if (!maskFilter && int32_t(found.size()) >= limit) break;
        Search(folder + e.name + PathSeparator, relative + PathSeparator + e.name);
      }
    }
    for (const TEntry& e : entries) {
      bool take = MaskMatches(mask, e.name) && !(maskFilter && IsZipFile(e.name));
      // relative is empty at the start folder and gains "/sub" one level down, which gives
      // "song.mid" and "/sub/song.mid".
      if (take) found.push_back(relative.empty() ? e.name : relative + PathSeparator + e.name);
      ProcessAllMessages();
    }
  }
};

bool Collect(const std::string& folder, const std::string& mask, bool recursive, bool maskFilter, int32_t limit,
             std::vector<std::string>& names, int32_t& count) {
  count = 0;
  std::string start = folder;
  if (start.empty()) GetCurrentFolder(start);
  // Needed because the search appends entry names directly to the folder text.
  AddSlash(start);
  if (!FolderExists(start)) return false;
  TSearch s{mask.empty() ? std::string("*") : mask, recursive, maskFilter, limit, {}, {}};
  s.Search(start, std::string());
  count = int32_t(std::min<size_t>(s.found.size(), INT32_MAX));
  // With a limit of 100, 100 names are all kept but 150 are cut to 99. The lower bound of 0 covers
  // a limit of 0.
  if (count > limit) count = std::max(limit - 1, 0);
  s.found.resize(size_t(count));
  names = std::move(s.found);
  return true;
}

}  // namespace

bool MaskMatches(const std::string& mask, const std::string& name) {
  // "*.*" needs its own test, as the matcher would demand a dot and miss a name like "README".
  if (mask == "*.*" || mask == "*") return true;
  return MatchFrom(mask.c_str(), name.c_str());
}

bool IsZipFile(const std::string& name) {
  std::string ext = FileNameOnly(name);
  size_t dot = ext.rfind('.');
  if (dot == std::string::npos) return false;
  ext = ext.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), Lower);
  return ext == ".zip";
}

bool GetListOfFiles(const std::string& folder, const std::string& mask, bool recursive, bool maskFilter,
                    std::vector<std::string>& list, int32_t limit, int32_t& count) {
  list.clear();
  std::vector<std::string> names;
  if (!Collect(folder, mask, recursive, maskFilter, limit, names, count)) return false;
  for (std::string& n : names) {
    list.push_back(std::move(n));
    if (!NoMessageDispatch) ProcessAllMessages();
  }
  return true;
}

bool GetFileArray(const std::string& folder, const std::string& mask, bool recursive, bool maskFilter,
                  std::vector<std::string>& names, int32_t limit, int32_t& count) {
  names.clear();
  if (!Collect(folder, mask, recursive, maskFilter, limit, names, count)) return false;
  // Cut only after matching, so the mask is tested against the full name.
  for (std::string& n : names) n = CutUtf8(n, ShortStringMax);
  return true;
}

}  // namespace vx
