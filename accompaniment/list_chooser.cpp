/*
 * Turns a typed filter into the two-way mapping between list items and visible rows, and supplies
 * the trimming and case folding that choosers use. FilterChooserRows gets its words from
 * ParseFilterWords and folds the items and memos with the same UpperCaseDBCS, so both sides of
 * each comparison are in one form. The functions work on their arguments alone and leave
 * ListChoice to their callers.
 */
#include "accompaniment/list_chooser.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TListChooserState ListChoice;
namespace {

// A lead byte of a double-byte character: the system code page here is
// UTF-8, whose multi-byte sequences are never split by the helpers below.
bool LeadByte(unsigned char c) { return c >= 0xC2 && c <= 0xF4; }

// A stray continuation byte counts as a length of 1, so a scan still advances.
size_t SequenceLength(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::vector<std::string> ParseFilterWords(const std::string& filter) {
  std::string f = UpperCaseDBCS(filter);
  for (char& c : f)
    if (c == ';' || c == ',' || c == '&') c = ' ';
  std::vector<std::string> words;
  size_t at = 0;
  // Two separators in a row give an empty word, which is dropped: "bass;,gm" becomes BASS and GM.
  // An empty filter gives no words.
  while (at <= f.size() && words.size() < 10) {
    size_t end = f.find(' ', at);
    if (end == std::string::npos) end = f.size();
    std::string w;
    for (size_t i = at; i < end; ++i)
      if (f[i] != '\t') w += f[i];
    if (!w.empty()) words.push_back(w);
    at = end + 1;
  }
  return words;
}

TChooserRows FilterChooserRows(const std::vector<std::string>& items, const std::vector<std::string>& memos,
                               const std::string& filter, int32_t current) {
  TChooserRows r;
  const std::vector<std::string> words = ParseFilterWords(filter);
  r.RowOfItem.assign(items.size(), -1);
  r.Items.reserve(words.empty() ? items.size() : 64);
  for (size_t i = 0; i < items.size(); ++i) {
    bool show = static_cast<int32_t>(i) == current || words.empty();
    if (!show) {
      const std::string text = UpperCaseDBCS(items[i]);
      // The memo list may be shorter than the item list. One word may match in the text and
      // another in the memo.
      const std::string memo = i < memos.size() ? UpperCaseDBCS(memos[i]) : std::string();
      show = true;
      for (const std::string& w : words)
        if (text.find(w) == std::string::npos && memo.find(w) == std::string::npos) {
          show = false;
          break;
        }
    }
    if (!show) continue;
    // The size before the push is the new row's number: with items 0 and 2 shown, Items is {0, 2}
    // and RowOfItem is {0, -1, 1}.
    r.RowOfItem[i] = static_cast<int32_t>(r.Items.size());
    r.Items.push_back(static_cast<int32_t>(i));
  }
  return r;
}

std::string TrimLeftBlanks(const std::string& s) {
  size_t a = 0;
  while (a < s.size() && s[a] == ' ') ++a;
  return s.substr(a);
}

std::string TrimAnsiField(const uint8_t* field, size_t count) {
  size_t a = 0;
  while (a < count && a < 254 && (field[a] == 0 || field[a] == '\t' || field[a] == ' ')) ++a;
  size_t b = count;
  while (b > a && (field[b - 1] == ' ' || field[b - 1] == '\t' || field[b - 1] == 0)) --b;
  // A character cut at the field's end is dropped whole.
  size_t end = a;
  while (end < b) {
    const size_t n = SequenceLength(field[end]);
    if (end + n > b) break;
    end += n;
  }
  return std::string(reinterpret_cast<const char*>(field + a), end - a);
}

std::string UpperCaseDBCS(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size();) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (LeadByte(c)) {
      i += SequenceLength(c);
      continue;
    }
    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
    ++i;
  }
  return out;
}

std::string StripTrailingBackslash(const std::string& path) {
  size_t chars = 0;
  // Counts characters, not bytes, so a root such as "C:\" (3 characters) keeps its separator.
  for (size_t i = 0; i < path.size(); i += SequenceLength(static_cast<unsigned char>(path[i]))) ++chars;
  if (chars > 3 && !path.empty() && (path.back() == '/' || path.back() == '\\')) return path.substr(0, path.size() - 1);
  return path;
}

}  // namespace vx
