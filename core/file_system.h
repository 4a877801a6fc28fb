#pragma once
// The program's small file-system vocabulary. None of these raises: a failure
// gives false, 0 or an empty text, and the pending I/O result is cleared
// (only InstallSupportFile reports to the user).
#include <cstdint>
#include <string>

#include "core/untyped_file.h"

namespace vx {

// True when an entry of that path exists (a folder, a dangling link included);
// a path ending in '/' names a folder. False for an empty path.
bool FileExistsFF(const std::string& path);
bool FileExistsP(const char* path);
bool FileExistsFind(const std::string& path);
bool FileExistsInProgramFolder(const std::string& name);
// True when the file opens in the current FileMode (it is closed again).
bool FileCanBeOpened(const std::string& path);
// True for an existing folder, with or without its final '/'.
bool FolderExists(const std::string& folder);
// True when the file exists and nobody may write it (no write permission bit).
bool IsFileReadOnly(const std::string& path);
// Size in bytes; 0 on any error. FileSizeOf opens in the current FileMode.
int64_t FileSizeOf(const std::string& path);
int64_t FileSizeReadOnly(const std::string& path);

// Date stamps in the packed form: date in the high word (year-1980 << 9 |
// month << 5 | day), time in the low word (hour << 11 | minute << 5 |
// second / 2), local time. 0 when the file cannot be read.
int32_t GetFileDate(const std::string& path);
void SetFileDate(const std::string& path, int32_t date);
int32_t PackFileDate(int64_t unixTime);
int64_t UnpackFileDate(int32_t date);

bool EraseFile(const std::string& path);
// True when the file does not exist; else makes it writable and erases it.
bool EraseFileForce(const std::string& path);
// Renames; failures are ignored. An existing file of the new name is never
// replaced: the rename then does nothing.
void RenameFileQuiet(const std::string& oldPath, const std::string& newPath);
// Copies a file that ships with the program to its place of use; true on
// success and when nothing had to be done (missing source, or destination
// present without overwrite). The copy keeps the source's date stamp.
bool InstallSupportFile(const std::string& source, const std::string& dest, bool overwrite, bool report);
// Creates the file empty (or empties it) and closes it; true on success.
bool CreateEmptyFile(const std::string& path, bool eraseFirst);
// Opens the assigned file for writing from its start: an existing empty file
// is opened as it is, any other is created or emptied. Errors go to the I/O result.
void OpenTypedFileRW(TUntypedFile& f, uint32_t recSize);
// Creates a new file beside `target` under a name no other file has
// (CreateFileBeside of the platform layer: exclusive, never through a link,
// mode 0600) and opens `f` on it for reading and writing; f.Name is its path.
// Errors go to the I/O result.
void OpenFileBeside(TUntypedFile& f, const std::string& target, uint32_t recSize = 1);
// Opens the assigned file for reading only.
void ResetReadOnly(TUntypedFile& f, uint32_t recSize);

// The program's current folder (CurrentFolderPath: no final '/', except "/").
void GetCurrentFolder(std::string& out);
// The current folder without a final '/' (the root gives an empty text).
void GetCurrentFolderNoSlash(std::string& out);
// The parent of a folder, with a final '/', links resolved; empty when the
// folder cannot be reached. The current folder is not changed.
std::string ParentFolder(const std::string& folder);

// Creates the file `name` (a plain file name) in the private per-user temp
// folder of the platform layer (TempFolderPath) with
// exclusive creation, never through a link; a file of that name left there
// by an earlier run is removed first. `f` is assigned to its full path and
// opened for reading and writing. Errors go to the I/O result.
void RewriteTempFile(TUntypedFile& f, const std::string& name, uint32_t recSize = 1);
// Full path of `name` in the temp folder.
std::string TempFilePath(const std::string& name);

}  // namespace vx
