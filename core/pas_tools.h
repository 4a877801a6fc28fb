#pragma once
// Small tools other parts share: opening a file or address with the user's
// program, copying a file, listing a folder by name endings, and colour
// shading for painted controls. Colours are 0x00BBGGRR.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// Opens the file with its program: a program file starts with no arguments,
// any other file or address goes to the desktop's opener. True when started.
bool ShellRun(const std::string& FileName);
// The same for a web address or document, without waiting and without a
// window of its own; the answer is not looked at.
void ShellOpenHidden(const std::string& FileName);
// Copies Source to Dest: written beside Dest and renamed over it when
// complete, so a failed copy leaves Dest as it was. With FailIfExists an
// existing Dest is refused. True when the copy is in place.
bool CopyFileTo(const std::string& Source, const std::string& Dest, bool FailIfExists);
// The names (without folder) of the folder's entries whose lower-cased name
// ends in one of Suffixes (separated by commas or blanks; "." or an empty
// list lists every file). Hidden entries only with IncludeHidden; folders only
// with IncludeFolders (or a "/" entry in Suffixes), their names ending in "/".
std::vector<std::string> ListFolderFiles(const std::string& Folder, const std::string& Suffixes,
                                         bool IncludeFolders, bool IncludeHidden);

using TColor = uint32_t;
// Each colour byte := A x WeightA + B x WeightB, rounded, at most 255; the
// top byte is A's.
TColor BlendColors(TColor A, TColor B, float WeightA, float WeightB);
// Factor 0..2: up to 1 towards 0xFF0000, above 1 towards white.
TColor ShadeColor(TColor Color, float Factor);

}  // namespace vx
