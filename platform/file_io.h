#pragma once
// Whole-file reads and writes shared by every subsystem: one read loop, one
// line splitter and one writer that replaces a file through a temporary file.
#include <cstddef>
#include <string>
#include <vector>

namespace vx {

// What a read found. `Opened` is false when the file could not be opened;
// `Error` holds the errno of a failed open or read (the bytes read before a
// failed read are kept);
// `TooLarge` is set when the file holds more than the caller's limit.
struct TFileRead {
  bool Opened = false;
  int Error = 0;
  bool TooLarge = false;
  bool Ok() const { return Opened && Error == 0 && !TooLarge; }
};

constexpr size_t kNoSizeLimit = static_cast<size_t>(-1);
constexpr size_t kNoLineLimit = static_cast<size_t>(-1);

// Reads the whole file into `out`. More than `maxBytes` bytes stops the read
// with `TooLarge` (and `out` cleared), so a huge file is never held whole.
TFileRead ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes = kNoSizeLimit);
// Reads at most the first `limit` bytes of the file; a longer file is not an error.
TFileRead ReadFileHead(const std::string& path, size_t limit, std::string& out);

// Splits text at LF; a CR before the LF is dropped and each line is cut to
// `maxLineChars` bytes. A final line without LF counts; text ending in LF
// gives no empty last line.
std::vector<std::string> SplitFileLines(const std::string& data, size_t maxLineChars = kNoLineLimit);
// ReadWholeFile and SplitFileLines in one; the lines read before an error are kept.
TFileRead ReadFileLines(const std::string& path, std::vector<std::string>& lines, size_t maxLineChars = kNoLineLimit);

// Writes data to a temporary file in the folder of `path`, flushes it to the
// disk and renames it over `path`. An existing file keeps its permission
// bits; a new one gets `newFileMode` less the umask. False on any failure,
// with errno set; `path` is then unchanged.
bool WriteFileReplacing(const std::string& path, const std::string& data, unsigned newFileMode = 0666);

// Flushes a finished temporary file to the disk and renames it over
// `target`, then flushes the folder. False with errno set on failure; the
// temporary file is then left for the caller to remove.
bool CommitFileReplacing(const std::string& temp, const std::string& target);

}  // namespace vx
