#pragma once
// Path and folder routines, and the next or previous song file of a folder:
// the files of one type beside the current song, in case-insensitive
// alphabetical order, wrapping around at the ends.
#include <array>
#include <string>
#include <vector>

namespace vx {

// Result codes of FindAdjacentFileInFolder.
constexpr int kAdjacentFound = 0;
constexpr int kAdjacentAfterAll = 252;  // the current name sorts after every file of the type
constexpr int kAdjacentNoFile = 253;    // no file of the type in the folder

constexpr int kJukeSetListSize = 3001;

// The text after the last "/", at most 256 characters; empty for an empty path.
std::string FileNameOfPath(const std::string& path);
// "a".."z" become "A".."Z"; other bytes (UTF-8 included) are left alone.
std::string AsciiUpperCase(const std::string& text);
// True when a comes before b: upper-cased byte by byte, a prefix first.
bool SongNameBefore(const std::string& a, const std::string& b);
// Sorts names ascending by SongNameBefore.
void SortSongNames(std::vector<std::string>& names);
// The names in folder whose upper-cased form contains the upper-cased
// extension (every name when it is empty or holds "?"); at most 3,001,
// in the order the file system gives them. Folders are not listed.
std::vector<std::string> ListMatchingFiles(const std::string& folder, const std::string& extension);
// The file after (forward) or before the current one among the files of the
// folder whose names end in "." + extension; result is its full path. A name
// holding "*" or "?" gives the first file in sort order. The process's
// current folder is not touched.
int FindAdjacentFileInFolder(const std::string& current, const std::string& extension, std::string& result,
                             bool forward);

}  // namespace vx
