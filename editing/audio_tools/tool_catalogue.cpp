/*
 * Fills the shared list of outside tools from the description files of a folder. LoadToolCatalogue
 * empties the list, chooses the set of files and hands each to LoadToolFile, which appends its
 * tools and then gives them all one program path. Tools are numbered by their place in the list,
 * so a reload can change what a kept index means and leaves pointers to entries dangling.
 */
#include "editing/audio_tools/tool_catalogue.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "core/text_helpers.h"
#include "song/exchange_lines.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TToolCatalogueVars ToolCatalogueVars;
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Files of folder whose upper-cased name matches P^*<ext>.
std::vector<std::string> ToolFiles(const std::string& folder, const std::string& ext) {
  std::vector<std::string> out;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    const std::string u = UpperCaseChars(name);
    // The length test asks for at least one character between prefix and extension, so "P^.INI" is
    // left out.
    if (u.size() > 2 + ext.size() && u[0] == 'P' && u[1] == '^' && u.compare(u.size() - ext.size(), ext.size(), ext) == 0)
      out.push_back(folder + name);
  }
  ::closedir(d);
  // readdir promises no order; sorting keeps the tool numbers the same from one start to the next.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::string ToolVariantName(const std::string& exePath) {
  const size_t slash = exePath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : exePath.substr(0, slash + 1);
  const std::string file = exePath.substr(folder.size());
  const size_t dot = file.rfind('.');
  const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
  // "reverb.exe" gives "reverb^.exe"; "equalizer.exe", with a base of 9 characters, gives
  // "equalize^.exe".
  if (base.size() < 8) return folder + base + "^" + ext;
  std::string cut = base.substr(0, 15);
  cut.back() = '^';
  return folder + cut + ext;
}

void LoadToolFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return;
  const size_t firstIndex = ToolCatalogueVars.ToolCatalogue.size();
  const size_t slash = fileName.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
  // Finds the file's k-th tool by the order of adding, not by ToolNumber: with 4 entries loaded
  // earlier, k = 2 is index 5. It gives null for a tool not yet added, so a line standing before
  // its TOOL= line has no effect. The pointer holds only until the next push_back.
  auto entry = [&](int32_t k) -> TToolEntry* {
    if (k < 1) return nullptr;
    const size_t i = firstIndex + size_t(k) - 1;
    return i < ToolCatalogueVars.ToolCatalogue.size() ? &ToolCatalogueVars.ToolCatalogue[i] : nullptr;
  };
  std::string exe;
  std::string line;
  while (std::getline(in, line)) {
    line = TrimWhiteSpace(line);
    const std::string u = UpperCaseChars(line);
    // A numbered line: the file's k-th tool, then the value.
    std::string value;
    int32_t k = 0;
    const auto numbered = [&](size_t keyLength) {
      value = line.substr(keyLength);
      k = CutIntBeforeEquals(value);
    };
    bool bad = false;
    if (u.rfind("TOOL=", 0) == 0) {
      numbered(5);
      if (!TrimWhiteSpace(value).empty()) {
        TToolEntry t;
        t.ToolNumber = k;
        t.Name = TrimWhiteSpace(value);
        ToolCatalogueVars.ToolCatalogue.push_back(t);
      }
    } else if (u.rfind("MEMO=", 0) == 0) {
      numbered(5);
      if (TToolEntry* t = entry(k); t && !value.empty()) t->Memo = value;
    } else if (u.rfind("MULTITRACKOK=", 0) == 0) {
      numbered(13);
      if (TToolEntry* t = entry(k)) t->MultiTrackOK = ParseBoolText(TrimWhiteSpace(value), true, bad);
    } else if (u.rfind("24BIT96K=", 0) == 0) {
      numbered(9);
      if (TToolEntry* t = entry(k)) t->Supports24Bit96K = ParseBoolText(TrimWhiteSpace(value), false, bad);
    } else if (u.rfind("EXENAME=", 0) == 0) {
      exe = TrimWhiteSpace(line.substr(8));
      // A bare program name is looked for beside the description file; one with a slash is taken
      // as written.
      if (!exe.empty() && exe.find('/') == std::string::npos) exe = folder + exe;
      if (!exe.empty()) {
        const std::string variant = ToolVariantName(exe);
        if (Exists(variant)) exe = variant;
      }
    }
  }
  // Done after the last line, so EXENAME= may stand anywhere in the file; if there are several,
  // the last one that is read counts for all its tools.
  for (size_t i = firstIndex; i < ToolCatalogueVars.ToolCatalogue.size(); ++i) ToolCatalogueVars.ToolCatalogue[i].ExePath = TrimWhiteSpace(exe);
}

void LoadToolCatalogue(const std::string& folder, uint8_t languageCode) {
  ToolCatalogueVars.ToolCatalogue.clear();
  ToolCatalogueVars.ToolLanguageCode = languageCode;
  std::vector<std::string> files;
  // Code 4, for instance, gives the letter D and so ".IND". When the folder has no such file, the
  // ".INI" set is read instead.
  if (ToolCatalogueVars.ToolLanguageCode != 0) files = ToolFiles(folder, ".IN" + std::string(1, char(ToolCatalogueVars.ToolLanguageCode + 64)));
  if (files.empty()) files = ToolFiles(folder, ".INI");
  for (const auto& f : files) LoadToolFile(f);
}

}  // namespace vx
