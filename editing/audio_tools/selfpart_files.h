#pragma once
// The pieces of saving a track as a Selfpart that need no window: take
// names, bar snapping, the folder rules of the Selfparts folder and the
// settings files of a Selfpart.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// name without extension + "_" + n + "." + up to 3 characters of the
// extension for the first n = 0, 1, ... not taken; after 1,000,000 tries
// the name itself.
std::string MakeNumberedFileName(const std::string& name);
// The start of the bar holding tick or of the next one, whichever is
// nearer (a tie to the earlier).
int32_t SnapTickToNearestBar(int32_t tick);
// The folder chooser's rules: 0 when answer may hold Selfparts, else the
// message of the refusal (6100 outside the Selfparts folder, 6101 the
// Selfparts folder itself).
int32_t SelfpartFolderRefusal(const std::string& answer, const std::string& selfpartsFolder);
// The Selfpart's name: the part of folder behind "/selfparts/" (any case),
// without the trailing '/'; empty when folder is not inside one.
std::string SelfpartNameOfFolder(const std::string& folder);
// The lines of Info.txt and Options.txt; the ending box adds a fifth line
// that readers of the four keys pass over.
std::vector<std::string> SelfpartSettingsLines(double tempo, bool drums, bool waltz, bool ending);
bool WriteSelfpartSettings(const std::string& folder, const std::vector<std::string>& lines);

}  // namespace vx
