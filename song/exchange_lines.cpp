/*
 * Cuts key and number prefixes off text lines and converts them. The Cut routines consume their
 * argument, so repeated calls walk along a line, while the others mostly leave it alone.
 */
#include "song/exchange_lines.h"

#include <cerrno>
#include <cstdlib>

#include "song/shared_globals.h"

namespace vx {

// Every character is checked first, because strtol would accept leading blanks and trailing text.
// On failure value is unchanged.
bool ParseDecimal(const std::string& text, int& value) {
  if (text.empty()) return false;
  size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return false;
  for (size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  errno = 0;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  // ERANGE catches overflow where long has 32 bits, the comparison where it has 64.
  if (errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L) return false;
  value = static_cast<int>(v);
  return true;
}

std::string TextBeforeDelimiter(char delimiter, const std::string& text) {
  const size_t p = text.find(delimiter);
  return p == std::string::npos ? text : text.substr(0, p);
}

std::string CutAtDelimiter(char delimiter, std::string& text) {
  const size_t p = text.find(delimiter);
  if (p == std::string::npos) {
    std::string all;
    all.swap(text);
    return all;
  }
  std::string head = text.substr(0, p);
  text.erase(0, p + 1);
  return head;
}

int IntBeforeEquals(std::string& text) {
  const std::string head = TextBeforeDelimiter('=', text);
  if (head.empty()) {
    text.clear();
    return 0;
  }
  int v = 0;
  return ParseDecimal(head, v) ? v : 0;
}

int CutIntBeforeEquals(std::string& text) {
  const std::string head = CutAtDelimiter('=', text);
  if (head.empty()) {
    // For "=5" the cut leaves "5", which is dropped as well.
    text.clear();
    return 0;
  }
  int v = 0;
  return ParseDecimal(head, v) ? v : 0;
}

// A result of 0 is ambiguous: "0=x" is shortened to "x", while "abc=x" stays whole.
int CutNumberPrefix(std::string& text) {
  const size_t p = text.find('=');
  if (p == std::string::npos || p > 5) return 0;
  int v = 0;
  if (!ParseDecimal(text.substr(0, p), v)) return 0;
  text.erase(0, p + 1);
  return v;
}

bool ParseBoolText(const std::string& text, bool defaultValue, bool& error) {
  std::string up = text;
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (up == "TRUE") return true;
  if (up == "FALSE") return false;
  // Set but never cleared, so the caller must initialise it; one flag can serve several calls.
  error = true;
  return defaultValue;
}

int HighestUsedTrack() {
  if (!Song.TrackVars) return 0;
  for (int t = kTrackSlotCount; t >= 1; --t)
    if (Song.TrackVars->EventCount[t] >= 1) return t;
  return 0;
}

}  // namespace vx
