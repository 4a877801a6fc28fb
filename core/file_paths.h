#pragma once
// Splitting and joining of paths. Folder texts that the program keeps end with
// '/'. Only '/' separates folders: Linux file names may hold ':' and '\', so
// neither is treated as a separator. The slash of the root folder "/" is never
// removed. Texts are UTF-8; a '/' byte never occurs inside a multi-byte
// character, so byte positions are safe for the searches here.
#include <cstddef>
#include <string>

namespace vx {

constexpr char PathSeparator = '/';
// Longest short string (the results of the Short... routines are cut to it).
constexpr size_t ShortStringMax = 255;

// Removes a final '/' (never from the root "/"); returns the changed path.
std::string& PossiblyRemoveSlash(std::string& path);
// Appends '/' to a non-empty path that does not end with one.
void AddSlash(std::string& path);
// The same, never growing the text beyond maxLen bytes.
void AddSlashShort(std::string& path, size_t maxLen = ShortStringMax);
// The path with a final '/'; an empty path stays empty.
std::string WithSlash(const std::string& path);

// The part after the last '/'.
std::string FileNameOnly(const std::string& path);
// FileNameOnly without its extension (from the last '.' of the name on).
std::string FileNameNoExt(const std::string& path);
// The folder part with its '/' followed by FileNameNoExt.
std::string PathNoExt(const std::string& path);
// The folder part with its final '/' (empty for a bare name).
std::string FolderOfPath(const std::string& path);
// Folder with its '/', FileNameNoExt, and the extension with its dot.
void SplitPath(const std::string& path, std::string& folder, std::string& name, std::string& ext);
// The same into zero-terminated buffers of bufSize bytes each; a nil buffer is
// skipped and a part longer than the buffer is cut.
void SplitPathP(const char* path, char* folder, char* name, char* ext, size_t bufSize);
// The program's current folder: where relative names are found and where the
// file dialogs start when no folder is remembered. It starts as the folder
// the program was started in; changing it never changes the process's
// working folder, so that no folder chosen in the program (a USB stick,
// another mount) is held in use while the program runs.
// The current folder, without a final '/' (except the root "/").
std::string CurrentFolderPath();
// Makes a folder (relative to the current one) the current folder. False,
// changing nothing, when it is not a folder that can be entered.
bool SetCurrentFolder(const std::string& folder);

// The full path of a name relative to the current folder, with "." and ".."
// folded; into a buffer of bufSize bytes (cut when longer). False when the
// current folder cannot be read or the buffer is too small.
bool ExpandFileNameP(char* buffer, size_t bufSize, const char* name);
std::string ExpandFileName(const std::string& name);

// The part after the last '/', without leading blanks, tabs and zero
// characters and without trailing blanks and tabs; at most 255 bytes.
std::string ShortFileNamePart(const std::string& path);
// At most 3 characters after the first '.' of ShortFileNamePart (no dot);
// empty without a dot.
std::string GetShortExtension(const std::string& path);
void ShortExtensionOf(const std::string& path, std::string& out);
// ShortFileNamePart up to its first '.'.
void ShortStrFileTitle(const std::string& path, std::string& out);

// Cuts a UTF-8 text to at most maxBytes without splitting a character.
std::string CutUtf8(const std::string& s, size_t maxBytes);

// A name made from a track or song name that stays inside its folder:
// "/", "\", NUL and control characters become blanks, leading dots, dashes
// and blanks go, and the length is capped (empty gives `fallback`).
std::string SafeFileNamePart(const std::string& name, const std::string& fallback);

// The path names a file inside folder, at any depth: ".." parts and links
// are resolved first, so neither leads out. Paths that outside programs hand
// back in their replies are checked with it against the exchange's folder.
bool PathIsInsideFolder(const std::string& path, const std::string& folder);

}  // namespace vx
