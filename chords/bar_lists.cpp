/*
 * Turns one flag bit of the bars' change records into typed list text and back. Listing scans the
 * bars upward and joins neighbours into runs. Applying first parses the whole text into a table of
 * wanted bars, then rewrites just the records whose bit differs from it. Nothing is kept between
 * calls.
 */
#include "chords/bar_lists.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "song/bar_changes.h"

namespace vx {

namespace {

bool HasBit(int32_t bar, int bit) { return (GetBarChange(bar).KXSBooleans >> bit) & 1; }

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\0')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// A whole decimal number with optional blanks around it; false otherwise.
bool ReadNumber(const std::string& text, int32_t& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(t.c_str(), &end, 10);
  if (errno != 0 || end != t.c_str() + t.size() || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool InList(int32_t bar) { return bar >= 1 && bar <= kBarListLastBar; }

}  // namespace

std::string BarListOfBit(int bit, int32_t lastBar) {
  const int32_t last = std::min(lastBar, kBarListLastBar);
  std::string out;
  for (int32_t bar = 1; bar <= last; ++bar) {
    if (!HasBit(bar, bit)) continue;
    int32_t end = bar;
    while (end + 1 <= last && HasBit(end + 1, bit)) ++end;
    if (!out.empty()) out += ',';
    out += std::to_string(bar);
    if (end > bar) out += '-' + std::to_string(end);
    bar = end;
  }
  return out;
}

void ApplyBarListToBit(const std::string& text, int bit, int32_t lastBar) {
  std::string list = Trim(text).substr(0, kBarListReadChars);
  list = Trim(list);
  // The loop handles an item only when it finds a comma after it, so the last item needs one too.
  // Empty text becomes one empty item, which names no bar, so the bit is cleared in the whole
  // range.
  if (list.empty() || list.back() != ',') list += ',';
  std::array<bool, kBarListLastBar + 2> flags{};
  size_t start = 0;
  for (size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', start)) {
    const std::string item = list.substr(start, comma - start);
    start = comma + 1;
    // The search starts after the first nonblank character, so a leading minus counts as a sign:
    // "-5" reads as the number -5 and is ignored, while "3-7" splits into 3 and 7.
    const size_t dash = item.find('-', item.find_first_not_of(" \t") == std::string::npos
                                           ? 0
                                           : item.find_first_not_of(" \t") + 1);
    int32_t a = 0, b = 0;
    if (dash == std::string::npos) {
      if (ReadNumber(item, a) && InList(a)) flags[a] = true;
    } else if (ReadNumber(item.substr(0, dash), a) && ReadNumber(item.substr(dash + 1), b) && InList(a) &&
               InList(b) && a <= b) {
      for (int32_t bar = a; bar <= b; ++bar) flags[bar] = true;
    }
  }
  const int32_t last = std::min(lastBar, kBarListLastBar);
  for (int32_t bar = 1; bar <= last; ++bar) {
    if (HasBit(bar, bit) == flags[bar]) continue;
    TBarChangeRec rec = GetBarChange(bar);
    // XOR both sets and clears here, because this line is reached only when the bit differs from
    // the wanted one.
    rec.KXSBooleans ^= static_cast<int32_t>(1u << bit);
    SetBarChange(bar, rec);
  }
}

}  // namespace vx
