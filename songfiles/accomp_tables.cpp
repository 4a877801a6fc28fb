/*
 * Looks up soloist and harmony names in tables of fixed-size records kept in memory. The soloist
 * table is loaded on demand by the name lookups, and SoloistFolderName then reads what they left
 * there without loading anything itself. The harmony table is searched for once, and its record 0
 * is overwritten with catalogue texts. Both stay cached in file-level variables until
 * ResetAccompanimentTables clears them, so a change of language needs that call or, for soloists,
 * a reload.
 */
#include "songfiles/accomp_tables.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "accompaniment/generator_bridge.h"
#include "core/folders.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"

namespace vx {

namespace {

constexpr int kSoloistRecords = 3000, kSoloistSize = 248;
constexpr int kHarmonyRecords = 256, kHarmonySize = 251;

std::vector<uint8_t> g_soloists;
std::vector<uint8_t> g_harmonies;
bool g_harmoniesTried = false;

// Copies characters from offset at until a zero byte, max characters or the table's end, so a full
// field without a terminator and an empty table both work.
std::string Text(const std::vector<uint8_t>& table, size_t at, size_t max) {
  std::string s;
  for (size_t i = 0; i < max && at + i < table.size() && table[at + i] != 0; ++i) s += static_cast<char>(table[at + i]);
  return s;
}

// A file shorter than size leaves zeros at the end, which read as empty names; an empty file
// counts as missing. The bytes reach table by the swap after a successful read, so a failed one
// leaves the old contents.
bool ReadTable(const std::string& path, size_t size, std::vector<uint8_t>& table) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes(size, 0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (in.gcount() <= 0) return false;
  table.swap(bytes);
  return true;
}

// Code 3 gives 64 + 3 = 67, the letter C; code 0 gives no letter.
std::string Letter(int code) { return code == 0 ? "" : std::string(1, static_cast<char>(64 + code)); }

// Whether a table file was read; until then the table is zeros standing in
// and the next lookup tries the file again.
bool g_soloistsRead = false;

// False when the file was asked for and is missing: the table stays as it
// was and the name asked for is empty.
bool LoadSoloists(const std::string& folder, bool reload) {
  if (g_soloistsRead && !reload) return true;
  std::string f = folder;
  if (!f.empty() && f.back() != '/') f += '/';
  if (ReadTable(f + SoloistTableName(LanguageCode), static_cast<size_t>(kSoloistRecords) * kSoloistSize, g_soloists)) {
    g_soloistsRead = true;
    return true;
  }
  if (g_soloists.empty()) g_soloists.assign(static_cast<size_t>(kSoloistRecords) * kSoloistSize, 0);
  return false;
}

}  // namespace

std::string SoloistTableName(int languageCode) { return "DEFAULT" + Letter(languageCode) + ".SOL"; }
std::string HarmonyTableName(int languageCode) { return "DEFAULT" + Letter(languageCode) + ".HAR"; }

void ResetAccompanimentTables() {
  g_soloists.clear();
  g_soloistsRead = false;
  g_harmonies.clear();
  g_harmoniesTried = false;
}

std::string GetSoloistName(const std::string& folder, int index, bool reload) {
  if (!LoadSoloists(folder, reload)) return "";
  if (index < 0 || index >= kSoloistRecords) return "";
  // The name field starts 100 bytes into a record: index 2 reads from 2 * 248 + 100 = 596.
  return Text(g_soloists, static_cast<size_t>(index) * kSoloistSize + 100, 30);
}

std::string SoloistFolderName(int index, bool joinParts) {
  if (index < 0 || index >= kSoloistRecords || g_soloists.empty()) return "";
  const size_t at = static_cast<size_t>(index) * kSoloistSize;
  const std::string description = Text(g_soloists, at, 100);
  std::string name;
  const size_t mark = description.find("^^");
  // A mark at position 0 leaves no name before it, so the file name field is used instead.
  if (mark != std::string::npos && mark >= 1) {
    name = description.substr(0, mark);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const size_t join = name.find("%%");
    // "Jazz%%Sax ^^Solo" ends as "Jazz Sax/" when joined and as "Jazz/" otherwise.
    if (join != std::string::npos) name = joinParts ? name.substr(0, join) + " " + name.substr(join + 2) : name.substr(0, join);
  } else {
    const std::string file = Text(g_soloists, at + 130, 14);
    name = file.substr(0, file.find('.'));
  }
  return name + "/";
}

std::string GetSoloistNameA(const std::string& folder, int index, bool reload) {
  // Called first because it loads the table that SoloistFolderName needs.
  const std::string display = GetSoloistName(folder, index, reload);
  if (LanguageCode != 0) return display;
  std::string name = SoloistFolderName(index, true);
  if (!name.empty()) name.pop_back();
  // SoloistFolderName joins just the first pair of parts, so further marks may remain in the name.
  for (size_t p; (p = name.find("%%")) != std::string::npos;) name.replace(p, 2, "  ");
  // A soloist without a folder name of its own keeps its displayed name.
  return name.empty() ? display : name;
}

std::string GetHarmonyName(int index) {
  if (!g_harmoniesTried) {
    // Set before reading, so a missing table is not searched for again until the reset.
    g_harmoniesTried = true;
    EnsureFoldersInitialised();
    const size_t size = static_cast<size_t>(kHarmonyRecords) * kHarmonySize;
    if (ReadTable(ProgramFolder + "DATA/" + HarmonyTableName(LanguageCode), size, g_harmonies) ||
        ReadTable(GeneratorFolderPath() + HarmonyTableName(LanguageCode), size, g_harmonies)) {
      const std::string none = PS(5175), memo = PS(5176);
      // Record 0's name and its memo text (each ends at its first zero).
      const auto put = [](size_t at, const std::string& text, size_t room) {
        // One byte of the room is kept for the closing zero: 151 bytes hold 150 characters, and
        // the memo's 251 - 151 = 100 bytes hold 99.
        const size_t n = std::min(text.size(), room - 1);
        std::copy(text.begin(), text.begin() + static_cast<long>(n), g_harmonies.begin() + static_cast<long>(at));
        g_harmonies[at + n] = 0;
      };
      put(0, none, 151);
      put(151, memo, kHarmonySize - 151);
    }
  }
  if (index < 0 || index >= kHarmonyRecords || g_harmonies.empty()) return "";
  return Text(g_harmonies, static_cast<size_t>(index) * kHarmonySize, 30);
}

}  // namespace vx
