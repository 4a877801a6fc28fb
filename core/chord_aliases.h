#pragma once
// Short forms accepted for chord suffixes when the user types a chord symbol
// ("h" for "m7b5", "J" for "MAJ7"): built-in entries from the message
// catalogue, then the user's file "KVSHORTC.TXT" in the program folder, one
// "typed@meaning" per line.
#include <array>
#include <cstdint>
#include <string>

namespace vx {

constexpr int kChordAliasSlots = 200;
constexpr size_t kChordAliasChars = 12;
constexpr uint16_t kFirstChordAliasMessage = 3638;
constexpr uint16_t kLastChordAliasMessage = 3837;

// Typed texts and their meanings, ANSI (system code page), at most 12 bytes.
struct TChordAliasTable {
  std::array<std::string, kChordAliasSlots> Typed;
  std::array<std::string, kChordAliasSlots> Meaning;
  int Count = 0;  // pairs stored; stays at 199 once reached, so slot 200 takes every later pair
};

extern TChordAliasTable ChordAliases;

// Empties the table and fills it from the catalogue and KVSHORTC.TXT.
void LoadChordAliases();
// Applies the line rules to one line (UTF-8) and stores the pair it holds.
void AddChordAliasLine(const std::string& line);

// The text before the first ch (all of s when absent); the text after it
// (empty when absent or last). The line rules and the chord reader split by them.
std::string TextBeforeChar(char ch, const std::string& s);
std::string TextAfterChar(char ch, const std::string& s);

// The file's size in bytes; 0 when it cannot be opened or the name is empty.
int64_t FileSizeByName(const std::string& path);
bool FileNotEmpty(const std::string& path);

}  // namespace vx
