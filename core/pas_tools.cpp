/*
 * Opens files and addresses through the desktop, copies files, lists folders and mixes colours.
 * The functions share no state. Openers choose their route by looking at the name, copying fills a
 * temporary file that replaces the target only at the end, and shading is a blend with a fixed end
 * colour.
 */
#include "core/pas_tools.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/open_url.h"
#include "platform/file_io.h"
#include "platform/process.h"

namespace vx {

namespace fs = std::filesystem;

bool ShellRun(const std::string& FileName) {
  if (FileName.empty()) return false;
  std::error_code ec;
  // The regular-file test matters because folders usually carry execute permission too; they and
  // web addresses go on to the opener.
  if (fs::is_regular_file(FileName, ec) && IsExecutableFile(FileName)) return SpawnProgram(FileName, {});
  return OpenDocument(FileName);
}

void ShellOpenHidden(const std::string& FileName) {
  if (IsBrowsableUrl(FileName)) OpenUrlInBrowser(FileName);
  else OpenDocument(FileName);
}

bool CopyFileTo(const std::string& Source, const std::string& Dest, bool FailIfExists) {
  std::error_code ec;
  if (!fs::is_regular_file(Source, ec)) return false;
  if (FailIfExists && fs::exists(Dest, ec)) return false;
  const std::string temp = CreateEmptyFileBeside(Dest);
  if (temp.empty()) return false;
  bool ok = false;
  {
    std::ifstream in(Source, std::ios::binary);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (in && out) {
      out << in.rdbuf();
      // Pushes the buffered bytes out now, so that a full disk shows in out.good() instead of
      // going unnoticed in the destructor.
      out.flush();
      ok = !in.bad() && out.good();
    }
  }
  if (ok) ok = CommitFileReplacing(temp, Dest);
  if (!ok) fs::remove(temp, ec);
  return ok;
}

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::vector<std::string> ListFolderFiles(const std::string& Folder, const std::string& Suffixes,
                                         bool IncludeFolders, bool IncludeHidden) {
  std::vector<std::string> suffixes;
  std::string item;
  // The added comma ends the last item, so ".MID, .kar" yields ".mid" and ".kar"; the blank after
  // a comma meets an empty item and adds nothing.
  for (char c : Lower(Suffixes) + ",") {
    if (c == ',' || c == ' ') {
      if (!item.empty()) suffixes.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if (suffixes.size() == 1 && suffixes[0] == ".") suffixes.clear();
  const bool foldersByEntry = std::find(suffixes.begin(), suffixes.end(), "/") != suffixes.end();
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Folder.empty() ? "." : Folder, ec)) {
    std::string name = e.path().filename().string();
    const bool hidden = !name.empty() && name[0] == '.';
    if (hidden && !IncludeHidden) continue;
    std::error_code tec;
    if (e.is_directory(tec)) {
      // Once suffixes are given, only a "/" entry admits folders and IncludeFolders has no say.
      if (suffixes.empty() ? !IncludeFolders : !foldersByEntry) continue;
      names.push_back(name + "/");
      continue;
    }
    if (!suffixes.empty()) {
      const std::string lower = Lower(name);
      if (std::none_of(suffixes.begin(), suffixes.end(), [&](const std::string& s) { return EndsWith(lower, s); }))
        continue;
    }
    names.push_back(name);
  }
  // Directory order is unspecified; this sort compares bytes, so "B.mid" comes before "a.mid".
  std::sort(names.begin(), names.end());
  return names;
}

TColor BlendColors(TColor A, TColor B, float WeightA, float WeightB) {
  TColor result = A & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double v = double((A >> shift) & 0xFF) * WeightA + double((B >> shift) & 0xFF) * WeightB;
    // Clamping before the cast keeps a sum above 255 from spilling into the next colour byte.
    const double byte = std::min(255.0, std::max(0.0, std::nearbyint(v)));  // ties to even
    result |= TColor(byte) << shift;
  }
  return result;
}

TColor ShadeColor(TColor Color, float Factor) {
  Factor = std::clamp(Factor, 0.0f, 2.0f);
  // The weights add up to 1: white at 0.5 gives 0xFF8080, since 127.5 rounds to 128 and the blue
  // byte is 255 on both sides.
  if (Factor <= 1.0f) return BlendColors(Color, 0xFF0000u, Factor, 1.0f - Factor);
  return BlendColors(Color, 0xFFFFFFu, 2.0f - Factor, Factor - 1.0f);
}

}  // namespace vx
