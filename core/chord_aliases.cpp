/*
 * Builds the alias table in two passes, message catalogue first and user file second, with
 * AddChordAliasLine filtering and storing every line. That function splits at the first "@",
 * converts both halves to ANSI and cuts them to the slot size. The small text and file helpers
 * serve the loader and are exported too.
 */
#include "core/chord_aliases.h"

#include <fstream>
#include <sys/stat.h>

#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "platform/paths.h"

namespace vx {

TChordAliasTable ChordAliases;

namespace {

// Cuts an ANSI text to the slot size without splitting a double-byte pair.
std::string CutAnsi(const std::string& ansi) {
  size_t i = 0;
  while (i < ansi.size()) {
    size_t step = IsLeadByte(static_cast<uint8_t>(ansi[i])) ? 2 : 1;
    // With 11 bytes taken, a double-byte character would end at 13, so the cut falls before it.
    if (i + step > kChordAliasChars) break;
    i += step;
  }
  return ansi.substr(0, i);
}

// Relies on malformed bytes not surviving the trip to UTF-16 and back.
bool IsValidUtf8(const std::string& s) {
  return WideToUtf8(Utf8ToWide(s)) == s;
}

}  // namespace

void AddChordAliasLine(const std::string& line) {
  // A semicolon anywhere drops the whole line, not just one at its start.
  if (line.find(';') != std::string::npos) return;
  if (line.find('@') == std::string::npos || line == "new@old") return;
  const int slot = ChordAliases.Count;
  ChordAliases.Typed[slot] = CutAnsi(Utf8ToSystemAnsi(TextBeforeChar('@', line)));
  ChordAliases.Meaning[slot] = CutAnsi(Utf8ToSystemAnsi(TextAfterChar('@', line)));
  if (ChordAliases.Count < kChordAliasSlots - 1) ++ChordAliases.Count;
}

void LoadChordAliases() {
  ChordAliases = TChordAliasTable();
  // The built-in entries are read as plain text, whatever the diagnostic modes.
  const bool translator = TranslatorMode, marker = MarkerMode;
  TranslatorMode = MarkerMode = false;
  for (uint32_t id = kFirstChordAliasMessage; id <= kLastChordAliasMessage; ++id) {
    std::u16string text = Utf8ToWide(PS(static_cast<int>(id)));
    if (text.size() > 24) text.resize(24);
    AddChordAliasLine(WideToUtf8(text));
  }
  // Restored before the file is looked at, because a missing or empty file returns early and keeps
  // the built-in pairs.
  TranslatorMode = translator;
  MarkerMode = marker;

  const std::string path = ProgramFolderPath() + "KVSHORTC.TXT";
  if (!FileNotEmpty(path)) return;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode leaves the carriage return of Windows line ends in place.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A file written on Windows is ANSI; one written here is UTF-8.
    AddChordAliasLine(IsValidUtf8(line) ? line : SystemAnsiToUtf8(line));
  }
}

std::string TextBeforeChar(char ch, const std::string& s) {
  const size_t at = s.find(ch);
  return at == std::string::npos ? s : s.substr(0, at);
}

std::string TextAfterChar(char ch, const std::string& s) {
  const size_t at = s.find(ch);
  return at == std::string::npos ? std::string() : s.substr(at + 1);
}

int64_t FileSizeByName(const std::string& path) {
  if (path.empty()) return 0;
  struct stat st {};
  // Folders and other non-regular files count as size 0.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  std::ifstream in(path, std::ios::binary);
  return in ? static_cast<int64_t>(st.st_size) : 0;
}

bool FileNotEmpty(const std::string& path) { return FileSizeByName(path) > 0; }

}  // namespace vx
