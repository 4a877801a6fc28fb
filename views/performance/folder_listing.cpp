/*
 * Finds the song file before or after the current one by listing its folder afresh on each call.
 * FindAdjacentFileInFolder takes folder and name from the path, has ListMatchingFiles read the
 * directory, sorts the result and picks the neighbour. Sorting and searching both rest on
 * SongNameBefore, so they must keep using the same order. No state is kept between calls.
 */
#include "views/performance/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "core/file_paths.h"

namespace vx {

std::string FileNameOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 256) name.resize(256);
  return name;
}

std::string AsciiUpperCase(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Bytes compare as unsigned, so UTF-8 names sort after ASCII ones whether or not char is signed.
bool SongNameBefore(const std::string& a, const std::string& b) {
  const std::string ua = AsciiUpperCase(a), ub = AsciiUpperCase(b);
  const size_t n = std::min(ua.size(), ub.size());
  for (size_t i = 0; i < n; ++i)
    if (ua[i] != ub[i]) return static_cast<unsigned char>(ua[i]) < static_cast<unsigned char>(ub[i]);
  return ua.size() < ub.size();
}

// Exchange passes at shrinking gaps. The last gap is 1 and repeats until no pair swaps, which
// leaves the list fully ordered.
void SortSongNames(std::vector<std::string>& names) {
  const size_t count = names.size();
  for (size_t gap = count / 2; gap > 0; gap /= 2) {
    bool swapped = true;
    while (swapped) {
      swapped = false;
      for (size_t i = 0; i + gap < count; ++i)
        if (SongNameBefore(names[i + gap], names[i])) {
          std::swap(names[i], names[i + gap]);
          swapped = true;
        }
    }
  }
}

std::vector<std::string> ListMatchingFiles(const std::string& folder, const std::string& extension) {
  std::vector<std::string> list;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), &closedir);
  if (!dir) return list;
  const std::string want = AsciiUpperCase(extension);
  // A "?" anywhere switches the extension filter off altogether; it does not match a single
  // character.
  const bool every = want.empty() || want.find('?') != std::string::npos;
  while (dirent* e = readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name.empty() || name.size() >= 256 || name == "." || name == "..") continue;
    struct stat st {};
    // stat follows links, so a link to a folder is skipped, as is an entry that cannot be read.
    if (stat((WithSlash(folder.empty() ? "." : folder) + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
      continue;
    const std::string upper = AsciiUpperCase(name);
    if (!every && (upper.size() < want.size() || upper.compare(upper.size() - want.size(), want.size(), want) != 0))
      continue;
    list.push_back(name);
    // The limit applies in directory order, before sorting.
    if (list.size() >= static_cast<size_t>(kJukeSetListSize)) break;
  }
  return list;
}

int FindAdjacentFileInFolder(const std::string& current, const std::string& extension, std::string& result,
                             bool forward) {
  result.clear();
  const std::string folder = FolderOfPath(current);
  std::vector<std::string> list = ListMatchingFiles(folder, "." + extension);
  if (list.empty()) return kAdjacentNoFile;
  SortSongNames(list);
  std::string chosen = list.front();
  const std::string name = FileNameOfPath(current);
  if (name.find_first_of("*?") == std::string::npos) {
    size_t i = 0;
    while (i < list.size() && SongNameBefore(list[i], name)) ++i;
    if (i == list.size()) return kAdjacentAfterAll;
    // Wraps at the ends: with A, B and C, forward from C gives A and back from A gives C.
    if (forward) chosen = i + 1 < list.size() ? list[i + 1] : list.front();
    else chosen = i > 0 ? list[i - 1] : list.back();
  }
  result = folder + chosen;
  return kAdjacentFound;
}

}  // namespace vx
