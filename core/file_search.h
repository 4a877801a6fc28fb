#pragma once
// Lists the files under a folder that match a mask, optionally with its
// subfolders, up to a limit, while the window system keeps running.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// folder: empty for the current folder. mask: wildcards '*' and '?', without
// regard to case ("*.*" matches every name). recursive: also search the
// subfolders. maskFilter: every entry is tested against the mask and ".zip"
// files are skipped; without it the mask selects the entries directly.
// Names in the folder itself are stored as they are, names below it as their
// path with a leading '/' ("/sub/song.mid"). When more than `limit` names
// are found, limit - 1 of them are kept. False (count 0, list empty) when the
// folder does not exist.
bool GetListOfFiles(const std::string& folder, const std::string& mask, bool recursive, bool maskFilter,
                    std::vector<std::string>& list, int32_t limit, int32_t& count);
// The same into an array of short strings: each name is cut to 255 bytes.
bool GetFileArray(const std::string& folder, const std::string& mask, bool recursive, bool maskFilter,
                  std::vector<std::string>& names, int32_t limit, int32_t& count);
// True when the name's extension is ".zip" in any case.
bool IsZipFile(const std::string& name);
// The wildcard test of the search.
bool MaskMatches(const std::string& mask, const std::string& name);

}  // namespace vx
