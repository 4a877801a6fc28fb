#pragma once
// The list chooser's shared state and its filter, and small text helpers of
// the choosers. A caller fills the items and their memos (a memo
// "GETFILE:" + file shows that file's text), sets the caption and the
// preselected item, runs the chooser and reads the chosen item.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

struct TListChooserState {
  std::vector<std::string> ChooserItems{};
  std::vector<std::string> ChooserMemos{};
  std::vector<std::string> ChooserFiles{};
  std::string ChooserFilter{};   // kept between runs
  std::string ChooserCaption{};  // for the next run only
  int32_t ChooserIndex = 0;        // in: preselected; out: chosen (0-based)
  uint8_t ChooserShowFolder = 0;   // 1 shows "Show Folder..."
};
extern TListChooserState ListChoice;

// The filter's words: ";", "," and "&" are blanks; at most 10 words, tabs
// removed, upper case.
std::vector<std::string> ParseFilterWords(const std::string& filter);
// The items shown for a filter, in list order: every item whose text or
// memo holds every word (letter case ignored), and always the current one.
// The maps grow with the list: rows[row] = item, and itemRow[item] = row or
// -1.
struct TChooserRows {
  std::vector<int32_t> Items;
  std::vector<int32_t> RowOfItem;
};
TChooserRows FilterChooserRows(const std::vector<std::string>& items, const std::vector<std::string>& memos,
                               const std::string& filter, int32_t current);

// Text helpers.
std::string TrimLeftBlanks(const std::string& s);
// The first count bytes of an 8-bit field with leading nul, tab and blank
// bytes skipped (within its first 254) and trailing blank, tab and nul bytes
// removed.
std::string TrimAnsiField(const uint8_t* field, size_t count);
// "a".."z" upper-cased; the second byte of a double-byte character of the
// system code page is left alone.
std::string UpperCaseDBCS(const std::string& s);
// Removes one trailing path separator from a path longer than 3 characters.
std::string StripTrailingBackslash(const std::string& path);

}  // namespace vx
