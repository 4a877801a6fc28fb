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

// The file a write to `path` replaces: through symbolic links (relative ones
// taken from the link's folder, a dangling one included) the file the last
// link names; else `path` itself. A song opened through a link is saved to
// the file it names, and the link stays.
std::string FileWrittenThrough(const std::string& path);

// A hidden partial file of our own pattern older than this (seconds since
// its last write) belongs to no running write.
constexpr long kStalePartialSeconds = 600;
// Removes from the folder the stale partial files (CreateFileBeside's
// pattern, this user's regular files) whose name without the leading '.'
// and the final 7 characters passes ownName.
void RemoveStalePartialFiles(const std::string& folder, bool (*ownName)(const std::string& base));

// Creates a new empty file beside `target` (".<name>.XXXXXX" in its folder,
// so that a rename over the target stays on one file system) under a name
// no other file has: created exclusively, never through a link, mode 0600.
// A `target` that is a link gets it beside the file the link names
// (FileWrittenThrough); stale partial files of the same name left by a
// killed write are removed first (a folder is read for them once a run, at
// its first write).
// Its descriptor (close-on-exec) with `temp` set to its path, or -1 with
// errno set.
int CreateFileBeside(const std::string& target, std::string& temp);

// CreateFileBeside for writers that open the file by name themselves: the
// new empty file's path, or "" with errno set.
std::string CreateEmptyFileBeside(const std::string& target);

// Gives the open file what a file replacing `target` keeps of it: its
// permission bits and, where the user may set it, its group (else the
// user's group gets only what others had). Without an existing target the
// file gets `newFileMode` less the umask. False with errno set when the bits
// cannot be set.
bool TakeModeOfReplaced(int fd, const std::string& target, unsigned newFileMode = 0666);

// Writes data to a new file beside `path` (CreateFileBeside), flushes it to
// the disk and renames it over `path`. The file gets the mode (and group) of
// the file it replaces, or `newFileMode` less the umask. False on any
// failure, with errno set; `path` is then unchanged.
bool WriteFileReplacing(const std::string& path, const std::string& data, unsigned newFileMode = 0666);

// Gives a finished temporary file (never through a link) the mode of the
// file it replaces (TakeModeOfReplaced) and flushes it to the disk, ready to
// be renamed over `target`. False with errno set on failure.
bool PrepareFileToReplace(const std::string& temp, const std::string& target);
// PrepareFileToReplace, then renames the file over `target` and flushes the
// folder. False with errno set on failure; the temporary
// file is then left for the caller to remove.
bool CommitFileReplacing(const std::string& temp, const std::string& target);

}  // namespace vx
