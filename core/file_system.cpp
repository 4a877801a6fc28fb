/*
 * Answers questions about files and folders, and creates, copies, renames and erases them, by two
 * routes: direct system calls, and TUntypedFile records whose errors wait in a pending I/O result.
 * Routines that give a plain answer read that result with IOResult, close the record if it is open
 * and read it again, so no error stays behind for the next caller. Those that hand back an open
 * record leave the error there for the caller to read. Date stamps travel as packed numbers
 * between GetFileDate and SetFileDate, with 0 meaning no date.
 */
#include "core/file_system.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/error_box_hook.h"
#include "core/file_paths.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/song_file_io.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace vx {

namespace {

// Follows links, so the answer is about the target: a dangling link reads as missing here although
// FileExistsFF finds it.
bool StatOf(const std::string& path, struct stat& st) { return !path.empty() && ::stat(path.c_str(), &st) == 0; }

// Opens with a record size of 1, so the number of records is the number of bytes. The result is
// read twice: first for the open, then for the size query and the close together, and an error at
// either point gives 0.
int64_t SizeWithMode(const std::string& path, bool readOnly) {
  TUntypedFile f;
  AssignFile(f, path);
  if (readOnly)
    ResetFileReadOnly(f, 1);
  else
    ResetFile(f, 1);
  int64_t size = IOResult() == 0 ? FileSizeRecs(f) : 0;
  if (FileIsOpen(f)) CloseFile(f);
  if (IOResult() != 0 || size < 0) return 0;
  return size;
}

}  // namespace

bool FileExistsFF(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  // The entry itself counts, as a directory search would find it.
  return ::lstat(path.c_str(), &st) == 0 || ::stat(path.c_str(), &st) == 0;
}

bool FileExistsP(const char* path) { return path && FileExistsFF(path); }

bool FileExistsFind(const std::string& path) { return FileExistsFF(path); }

bool FileExistsInProgramFolder(const std::string& name) {
  EnsureFoldersInitialised();
  // An empty name must be refused, because ProgramFolder alone is an existing entry and would
  // answer true.
  return !name.empty() && FileExistsFF(ProgramFolder + name);
}

bool FileCanBeOpened(const std::string& path) {
  TUntypedFile f;
  AssignFile(f, path);
  ResetFile(f, 128);
  bool ok = IOResult() == 0;
  if (FileIsOpen(f)) CloseFile(f);
  // Drops an error of the close: the answer is about the open alone.
  IOResult();
  return ok;
}

bool FolderExists(const std::string& folder) {
  struct stat st {};
  return StatOf(folder, st) && S_ISDIR(st.st_mode);
}

bool IsFileReadOnly(const std::string& path) {
  struct stat st {};
  // Looks at the permission bits alone, not at what this user may do: mode 0444 is read-only, 0464
  // is not because the group may write. A missing file gives false.
  return StatOf(path, st) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

int64_t FileSizeOf(const std::string& path) { return SizeWithMode(path, false); }

int64_t FileSizeReadOnly(const std::string& path) { return SizeWithMode(path, true); }

// Packs local time at a resolution of two seconds. 5 March 2024, 14:30:45 gives the date 44 << 9 |
// 3 << 5 | 5 = 22629 and the time 14 << 11 | 30 << 5 | 22 = 29654, so the odd second is lost. From
// 2044 on the year sets the top bit and the result is negative, so packed dates do not sort as
// signed numbers.
int32_t PackFileDate(int64_t unixTime) {
  time_t t = time_t(unixTime);
  struct tm lt {};
  if (!localtime_r(&t, &lt)) return 0;
  int year = lt.tm_year + 1900;
  // The packed form holds the years 1980 to 2107.
  if (year < 1980) return (1 << 5 | 1) << 16;
  // Limits the year alone, to keep it within its seven bits; month, day and time stay as they
  // were.
  if (year > 2107) year = 2107;
  uint32_t date = uint32_t(year - 1980) << 9 | uint32_t(lt.tm_mon + 1) << 5 | uint32_t(lt.tm_mday);
  uint32_t tod = uint32_t(lt.tm_hour) << 11 | uint32_t(lt.tm_min) << 5 | uint32_t(lt.tm_sec / 2);
  return int32_t(date << 16 | tod);
}

int64_t UnpackFileDate(int32_t date) {
  // The shifts need an unsigned value, since a stamp from 2044 or later arrives negative.
  uint32_t d = uint32_t(date);
  struct tm lt {};
  // tm_year counts from 1900 and the packed year from 1980, hence the 80.
  lt.tm_year = int((d >> 25) & 0x7F) + 80;
  lt.tm_mon = int((d >> 21) & 0x0F) - 1;
  lt.tm_mday = int((d >> 16) & 0x1F);
  lt.tm_hour = int((d >> 11) & 0x1F);
  lt.tm_min = int((d >> 5) & 0x3F);
  lt.tm_sec = int(d & 0x1F) * 2;
  // Lets mktime find out whether summer time applied on that date; a fixed 0 would shift summer
  // stamps by an hour.
  lt.tm_isdst = -1;
  return int64_t(mktime(&lt));
}

int32_t GetFileDate(const std::string& path) {
  if (path.empty()) return 0;
  // The open makes readability part of the test: a file that exists but may not be read gives 0.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  int32_t date = 0;
  if (fstat(fd, &st) == 0) date = PackFileDate(int64_t(st.st_mtim.tv_sec));
  ::close(fd);
  return date;
}

void SetFileDate(const std::string& path, int32_t date) {
  // A stamp of 0 would unpack to month -1 and day 0, which mktime turns into 30 November 1979, so
  // it is taken as no date and the file keeps its own.
  if (path.empty() || date == 0) return;
  struct timespec times[2];
  times[0].tv_sec = time_t(UnpackFileDate(date));
  times[0].tv_nsec = 0;
  // Access and modification time both get the stamp.
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

bool EraseFile(const std::string& path) {
  if (path.empty()) return false;
  // Removes a link itself, not its target, and fails on a folder.
  return ::unlink(path.c_str()) == 0;
}

bool EraseFileForce(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return true;
  // Restricted to regular files because chmod follows links and would change the target's mode.
  // The mask keeps the permission bits and drops the file type: 0444 becomes 0644.
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
  return EraseFile(path);
}

void RenameFileQuiet(const std::string& oldPath, const std::string& newPath) {
  if (oldPath.empty() || newPath.empty()) return;
  // The kernel tests for the new name and renames in one step, so a file that appears in between
  // is not replaced.
  if (::renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0) return;
  // These two codes can mean that the flag is not supported. Other errors, such as an existing new
  // name, end the attempt here.
  if (errno != EINVAL && errno != ENOSYS) return;
  // File systems without no-replace renames: check first.
  if (!FileExistsFF(newPath)) ::rename(oldPath.c_str(), newPath.c_str());
}

// Works in this order: note date and size of the source, copy into a new file beside the
// destination, close both, compare the sizes, rename, then stamp. ErrorCheck answers true while no
// error is pending, and a false at one step keeps the later ones from running.
bool InstallSupportFile(const std::string& source, const std::string& dest, bool overwrite, bool report) {
  if (!FileExistsFF(source)) return true;
  if (!overwrite && FileExistsFF(dest)) return true;
  int32_t date = GetFileDate(source);
  int64_t sourceSize = FileSizeReadOnly(source);
  // Clears the pending result so that the first ErrorCheck below judges the open of the source and
  // nothing earlier.
  IOResult();

  // The copy goes to a new file beside the destination and replaces it only
  // when complete, so a failed copy never leaves a damaged file in its place.
  std::string temp;
  bool ok = false;
  TUntypedFile in, out;
  AssignFile(in, source);
  ResetFileReadOnly(in, 1);
  if (ErrorCheck()) {
    for (int n = 0; n < 100 && temp.empty(); ++n) {
      // With process id 4321 the first try is dest + ".~4321_0", the next ".~4321_1". The file
      // must lie in the destination's folder because rename cannot cross file systems.
      std::string candidate = dest + ".~" + std::to_string(getpid()) + "_" + std::to_string(n);
      int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) {
        temp = candidate;
        // Fills the record by hand around the descriptor, as opening it by name would give up the
        // exclusive creation.
        out.Name = temp;
        out.Handle = fd;
        out.RecSize = 1;
        out.OpenMode = 2;
      } else if (errno != EEXIST) {
        // Only a taken name is worth another try; other errors would come back for each number. If
        // all 100 names are taken, temp stays empty and the copy counts as failed.
        SetIOResult(IOCodeFromErrno(errno, true));
        break;
      }
    }
    if (ErrorCheck() && !temp.empty()) {
      uint8_t block[256];
      int64_t written = 0;
      for (;;) {
        uint32_t got = 0, put = 0;
        BlockRead(in, block, sizeof block, &got);
        if (got > 0) BlockWrite(out, block, got, &put);
        written += put;
        // A short block marks the end: 600 bytes arrive as 256, 256 and 88, while 512 bytes need a
        // third read that gives 0. A short write or a pending error stops the loop as well.
        if (got < sizeof block || put < got || PendingIOResult() != 0) break;
      }
      bool copyOk = ErrorCheck();
      CloseFile(in);
      bool inClosed = ErrorCheck();
      CloseFile(out);
      bool outClosed = ErrorCheck();
      // Errors of the closes count, since written data may fail to reach the disk only then. The
      // size comparison catches a copy that ended early without an error.
      ok = copyOk && inClosed && outClosed && written == sourceSize;
      if (ok && ::rename(temp.c_str(), dest.c_str()) != 0) {
        SetIOResult(IOCodeFromErrno(errno, true));
        ok = ErrorCheck();
      }
    }
  }
  // Reached with open files when the source opened but no temporary file could be made; otherwise
  // both are closed already.
  if (FileIsOpen(in)) CloseFile(in);
  if (FileIsOpen(out)) CloseFile(out);
  IOResult();
  if (!ok) {
    if (!temp.empty()) ::unlink(temp.c_str());
    if (report) ShowErrorBox(PS(1266) + source + PS(1267) + dest, PS(28));
    return false;
  }
  // Stamped last and under the final name, after all writing, which would have renewed the time.
  if (date != 0) SetFileDate(dest, date);
  return true;
}

bool CreateEmptyFile(const std::string& path, bool eraseFirst) {
  // Some old systems needed the file erased before it could be emptied; here
  // the flag only asks for the erase first.
  if (eraseFirst) EraseFile(path);
  TUntypedFile f;
  AssignFile(f, path);
  RewriteFile(f, 1);
  bool ok = IOResult() == 0;
  if (FileIsOpen(f)) CloseFile(f);
  // IOResult stands first so that it is called, and the result cleared, even when ok is already
  // false.
  ok = IOResult() == 0 && ok;
  return ok;
}

void OpenTypedFileRW(TUntypedFile& f, uint32_t recSize) {
  struct stat st {};
  if (StatOf(f.Name, st) && S_ISREG(st.st_mode) && st.st_size == 0)
    OpenFileNoTruncate(f, recSize);
  else
    RewriteFile(f, recSize);
}

// The caller owns the new file: it must close it and then rename or remove it by f.Name. On
// failure f keeps its former name.
void OpenFileBeside(TUntypedFile& f, const std::string& target, uint32_t recSize) {
  if (FileIsOpen(f)) CloseFile(f);
  // Discards what closing the former file reported, so the result left behind is about the new
  // file.
  SetIOResult(0);
  std::string temp;
  const int fd = CreateFileBeside(target, temp);
  if (fd < 0) {
    SetIOResult(IOCodeFromErrno(errno, true));
    return;
  }
  f.Name = temp;
  f.Handle = fd;
  // A record size of 0 is taken as 1, giving byte access.
  f.RecSize = recSize == 0 ? 1 : recSize;
  f.OpenMode = 2;
}

void ResetReadOnly(TUntypedFile& f, uint32_t recSize) { ResetFileReadOnly(f, recSize); }

void GetCurrentFolder(std::string& out) { out = CurrentFolderPath(); }

void GetCurrentFolderNoSlash(std::string& out) {
  GetCurrentFolder(out);
  if (!out.empty() && out.back() == PathSeparator) out.pop_back();
}

// With "/home/me/songs" a link to "/data/songs", the answer is "/data/" and not "/home/me/". The
// root is its own parent.
std::string ParentFolder(const std::string& folder) {
  if (folder.empty()) return std::string();
  std::string start = ExpandFileName(folder);
  char buf[PATH_MAX];
  // Resolve the folder first, as changing into it would, then take its parent.
  if (!realpath(start.c_str(), buf)) return std::string();
  struct stat st {};
  if (::stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
  std::string resolved = buf;
  if (resolved == "/") return resolved;
  std::string parent = FolderOfPath(resolved);
  return parent.empty() ? std::string("/") : parent;
}

std::string TempFilePath(const std::string& name) { return TempFolderPath() + name; }

void RewriteTempFile(TUntypedFile& f, const std::string& name, uint32_t recSize) {
  if (FileIsOpen(f)) CloseFile(f);
  SetIOResult(0);
  // A separator, "." or ".." would lead out of the temp folder or name a folder, and the unlink
  // below must not reach anything else.
  if (name.empty() || name.find(PathSeparator) != std::string::npos || name == "." || name == "..") {
    SetIOResult(3);
    return;
  }
  std::string path = TempFilePath(name);
  f.Name = path;
  int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0 && errno == EEXIST) {
    // Left by an earlier run: our folder is private, so remove and create anew.
    ::unlink(path.c_str());
    // Tried once more with the same exclusive flags; if the old entry could not be removed, this
    // fails too and the error is reported.
    fd = ::open(path.c_str(), flags, 0600);
  }
  if (fd < 0) {
    SetIOResult(IOCodeFromErrno(errno, true));
    return;
  }
  f.Handle = fd;
  f.RecSize = recSize == 0 ? 1 : recSize;
  f.OpenMode = 2;
}

}  // namespace vx
