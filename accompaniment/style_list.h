#pragma once
// The band-style list of the song panel's style pop-up: the main list that
// ships in the generator folder ("Vivosets.txt", or "Vivosets" + the
// language letter + ".txt"), with the user's own "Vivosets_User_Top.txt"
// lines before it and "Vivosets_User_Bottom.txt" lines after it. Only styles
// whose files, Vivopart folders and audio drum style are present are offered.
#include <string>
#include <vector>

namespace vx {

struct TStyleListVars {
  // The lines of the list; loaded once, again when forced.
  std::vector<std::string> StyleList{};
  // 19 once the pop-up was shown: only then are menu commands 7000..9999
  // style choices.
  int StylePopupToken = 0;
};
extern TStyleListVars StyleListVars;

constexpr int kStyleCommandBase = 7000;
constexpr int kStyleCustomizeCommand = 7901;

std::string StyleListMainFile(int languageCode);
std::string VivosetsUserTopFile();
std::string VivosetsUserBottomFile();
// Appends (or, atTop, inserts before the others in the file's order) the
// lines of a file that exists.
void LoadListFile(std::vector<std::string>& list, const std::string& file, bool atTop);
// Loads the list when it is empty or forced; false (and a flash message
// naming the main list) when it stays empty.
bool LoadStyleList(int languageCode, bool force);

enum class TStyleLineKind { OpenGroup, CloseGroup, Style, Caption };
struct TStyleLine {
  TStyleLineKind Kind = TStyleLineKind::Caption;
  std::string Text;     // the group's caption, the style's display name or the line
  std::string StyleFile;  // base name + ".STY" for a style line
};
TStyleLine ParseStyleLine(const std::string& line);

// 1 when the style can be offered, 2 when it has no style-patch record, 0
// otherwise (its file, a Vivopart folder or its audio drum style missing).
// songFolder is the current song's folder ("" none).
int StyleAvailable(const std::string& styleFile, const std::string& songFolder);
// The style file is in the styles folder, its STYLES subfolder or the song's folder.
bool StyleFileFound(const std::string& styleFile, const std::string& songFolder);
// Forgets the style-patch table and the cached lookup (a new folder).
void ResetStylePatchTable();

// The root items before each column break of a pop-up: with screenHeight
// pixels and dpi, a new column starts at every item where the count of
// items since the last break reaches screenHeight / Round(dpi x 20 / 96).
bool StartsNewColumn(int& counter, int screenHeight, int dpi);

}  // namespace vx
