/*
 * Builds the style list from up to three text files, sorts each line into a group, style or
 * caption, and decides whether a style can be offered. LoadStyleList fills the shared StyleList;
 * ParseStyleLine turns one of its lines into a style file name, which StyleAvailable checks
 * against the folders and the patch table. That table is read at the first lookup and kept with
 * the last search result, so ResetStylePatchTable has to run before another folder's table can be
 * seen.
 */
#include "accompaniment/style_list.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/generator_options.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "platform/static_init.h"

namespace fs = std::filesystem;

namespace vx {

VX_CONSTINIT TStyleListVars StyleListVars;
namespace {

constexpr size_t kPatchRecord = 207;
// Room for 15,001 records of 207 bytes; a longer file is read only this far.
constexpr size_t kPatchTableMax = 3105207;

struct TPatchRecord {
  std::string Style;
  std::string DrumStyle;
  int Parts[6] = {};
};

std::vector<TPatchRecord> g_patches;
bool g_patchesRead = false;
size_t g_lastFound = 0;
std::string g_lastName;
int g_lastIndex = -1;

std::string PascalText(const uint8_t* p, size_t max) {
  // The length byte is capped at the field's size, so a bad one cannot pull in the bytes of the
  // next field.
  const size_t n = std::min<size_t>(p[0], max);
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

void ReadPatchTable() {
  // Set before the file is opened, so a missing table counts as read and empty, and is not looked
  // for again at each lookup.
  g_patchesRead = true;
  g_patches.clear();
  const std::string folder = GeneratorFolderPath();
  std::string path = folder + "StylePatches.bin";
  if (!FileExistsFF(path)) path = folder + "STYLES/StylePatches.bin";
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(kPatchTableMax);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The read normally stops short of the buffer's size, so the byte count decides. The division
  // drops a trailing part of a record, and a file that did not open gives 0 records.
  const size_t n = static_cast<size_t>(in.gcount()) / kPatchRecord;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* r = bytes.data() + i * kPatchRecord;
    TPatchRecord rec;
    // Record layout: a length byte and 12 characters at 0, a length byte and 129 characters at 13,
    // then six little-endian 16-bit part numbers from 143.
    rec.Style = PascalText(r, 12);
    rec.DrumStyle = PascalText(r + 13, 129);
    for (int k = 0; k < 6; ++k) rec.Parts[k] = r[143 + 2 * k] | (r[144 + 2 * k] << 8);
    g_patches.push_back(rec);
  }
}

// The record of a style, searched from the last one found and wrapping once;
// the last name asked for is answered from the cache.
int FindPatchRecord(const std::string& name) {
  if (!g_patchesRead) ReadPatchTable();
  const std::string u = UpperCaseChars(name);
  // A failed search is cached too, as -1, so asking again for an unknown style costs no scan.
  if (u == g_lastName) return g_lastIndex;
  g_lastName = u;
  g_lastIndex = -1;
  for (size_t k = 0; k < g_patches.size(); ++k) {
    // With 8 records and the last hit at 5, the order is 5, 6, 7, 0 to 4. An empty table skips the
    // loop, so the remainder by zero is not reached.
    const size_t i = (g_lastFound + k) % g_patches.size();
    if (UpperCaseChars(g_patches[i].Style) == u) {
      g_lastFound = i;
      g_lastIndex = static_cast<int>(i);
      break;
    }
  }
  return g_lastIndex;
}

bool VivopartFolderExists(int number) {
  const std::string folder = AddSlash(GenOptText(TGeneratorOption::VivopartsFolder));
  std::error_code ec;
  // The blank ends the number, so 36 does not match a folder named "361 ...".
  const std::string prefix = std::to_string(number) + " ";
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_directory(ec) && e.path().filename().string().rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

std::string StyleListMainFile(int languageCode) {
  const std::string folder = GeneratorFolderPath();
  if (languageCode > 0) {
    // Code 1 gives the letter A, 2 gives B. When that file is absent, the common list is used.
    const std::string own = folder + "Vivosets" + std::string(1, static_cast<char>(languageCode + 64)) + ".txt";
    if (FileExistsFF(own)) return own;
  }
  return folder + "Vivosets.txt";
}

std::string VivosetsUserTopFile() { return GeneratorFolderPath() + "Vivosets_User_Top.txt"; }
std::string VivosetsUserBottomFile() { return GeneratorFolderPath() + "Vivosets_User_Bottom.txt"; }

void LoadListFile(std::vector<std::string>& list, const std::string& file, bool atTop) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  // Inserting the lines as one block keeps their order; adding them singly at the front would
  // reverse it.
  if (atTop) list.insert(list.begin(), lines.begin(), lines.end());
  else list.insert(list.end(), lines.begin(), lines.end());
}

bool LoadStyleList(int languageCode, bool force) {
  if (!StyleListVars.StyleList.empty() && !force) return true;
  StyleListVars.StyleList.clear();
  const std::string main = StyleListMainFile(languageCode);
  LoadListFile(StyleListVars.StyleList, main, false);
  LoadListFile(StyleListVars.StyleList, VivosetsUserTopFile(), true);
  LoadListFile(StyleListVars.StyleList, VivosetsUserBottomFile(), false);
  if (StyleListVars.StyleList.empty()) {
    ShowFlashMessage(10000, PS(5334) + ": " + main);
    return false;
  }
  return true;
}

TStyleLine ParseStyleLine(const std::string& line) {
  TStyleLine l;
  // The double sign must be tested first, because a group line would also pass the test for a
  // single "$". "$$Jazz" opens the group "Jazz", and "$$End" in any letter case closes one.
  if (line.find("$$") != std::string::npos) {
    if (UpperCaseChars(line).find("$$END") != std::string::npos) {
      l.Kind = TStyleLineKind::CloseGroup;
    } else {
      l.Kind = TStyleLineKind::OpenGroup;
      l.Text = line.size() > 2 ? line.substr(2) : std::string();
    }
  } else if (const size_t d = line.find('$'); d != std::string::npos) {
    l.Kind = TStyleLineKind::Style;
    // "SWING$Slow Swing" gives the file "SWING.STY" and the display name "Slow Swing".
    l.StyleFile = line.substr(0, d) + ".STY";
    l.Text = line.substr(d + 1);
  } else {
    l.Kind = TStyleLineKind::Caption;
    l.Text = line;
  }
  return l;
}

bool StyleFileFound(const std::string& styleFile, const std::string& songFolder) {
  const std::string folder = GeneratorFolderPath();
  return FileExistsFF(folder + styleFile) || FileExistsFF(folder + "STYLES/" + styleFile) ||
         (!songFolder.empty() && FileExistsFF(AddSlash(songFolder) + styleFile));
}

int StyleAvailable(const std::string& styleFile, const std::string& songFolder) {
  if (!StyleFileFound(styleFile, songFolder)) return 0;
  const int i = FindPatchRecord(styleFile);
  if (i < 0) return 2;
  const TPatchRecord& r = g_patches[static_cast<size_t>(i)];
  // Only part numbers above 360 need a folder of their own; the others pass unchecked.
  for (int part : r.Parts)
    if (part > 360 && !VivopartFolderExists(part)) return 0;
  if (!r.DrumStyle.empty() && !FolderExists(AddSlash(GenOptText(TGeneratorOption::DrumsFolder)) + r.DrumStyle + "/"))
    return 0;
  return 1;
}

void ResetStylePatchTable() {
  g_patches.clear();
  g_patchesRead = false;
  g_lastFound = 0;
  // The cached name and index must go with the table, or the same name would be answered with an
  // index into the old one.
  g_lastName.clear();
  g_lastIndex = -1;
}

// The caller keeps the counter between calls and starts it at 0. At 96 dpi an item is 20 pixels
// high, so with 1080 pixels the 54th call returns true and restarts the count. A height of 0
// returns false before the division.
bool StartsNewColumn(int& counter, int screenHeight, int dpi) {
  ++counter;
  const int itemHeight = static_cast<int>(std::lround(dpi * 20.0 / 96.0));
  if (itemHeight <= 0 || counter < screenHeight / itemHeight) return false;
  counter = 0;
  return true;
}

}  // namespace vx
