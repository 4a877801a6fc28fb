/*
 * Turns range text such as "1,3-5" into a table of 256 flags and back. The parser trims the text,
 * closes it with a comma and takes one item per pass, dropping what it cannot read. The formatter
 * walks the flags and joins neighbouring ones into runs. No state is kept between calls.
 */
#include "editing/track_ranges.h"

#include <cctype>

#include "core/error_box_hook.h"
#include "core/message_catalogue.h"

namespace vx {

namespace {

constexpr size_t kMaxRangeText = 255;

std::string Before(char ch, const std::string& s) {
  const size_t p = s.find(ch);
  return p == std::string::npos ? s : s.substr(0, p);
}

std::string After(char ch, const std::string& s) {
  const size_t p = s.find(ch);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// A whole decimal number (blanks around it allowed); false otherwise.
bool ReadNumber(const std::string& item, int64_t& value) {
  std::string t;
  TrimToLength(item, 200, t);
  // At most nine digits keep value below 1,000,000,000, so it cannot overflow; a sign or an inner
  // blank fails the digit test below.
  if (t.empty() || t.size() > 9) return false;
  value = 0;
  for (char c : t) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

void TrimToLength(const std::string& text, int maxLength, std::string& result) {
  // Working on a copy lets result be the same string as text.
  std::string s = text.substr(0, kMaxRangeText);
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t' || s[b] == '\0')) ++b;
  size_t e = s.size();
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  result = s.substr(b, e - b);
  if (maxLength >= 0 && result.size() > static_cast<size_t>(maxLength)) result.resize(static_cast<size_t>(maxLength));
}

void StripLeadingSpaces(const std::string& text, std::string& result) {
  size_t b = 0;
  while (b < text.size() && text[b] == ' ') ++b;
  result = text.substr(b);
}

void ParseTrackRange(TTrackFlags& flags, const std::string& text) {
  flags.fill(0);
  std::string s;
  TrimToLength(text, 200, s);
  StripLeadingSpaces(s, s);
  if (s.empty()) return;
  // The closing comma ends the last item too: "1,2-4" becomes "1,2-4," and yields "1" and "2-4",
  // after which s is empty.
  if (s.back() != ',') s += ',';
  while (s.find(',') != std::string::npos) {
    const std::string item = Before(',', s);
    if (item.find('-') == std::string::npos) {
      int64_t n = 0;
      if (ReadNumber(item, n) && InRange(n, 1, 255)) flags[static_cast<size_t>(n)] = 1;
    } else {
      int64_t a = 0, b = 0;
      // "1-2-3" splits into "1" and "2-3" and is dropped, as the second part is not a number.
      if (ReadNumber(Before('-', item), a) && ReadNumber(After('-', item), b) && b >= a && InRange(a, 1, 255) &&
          InRange(b, 1, 255))
        for (int64_t i = a; i <= b; ++i) flags[static_cast<size_t>(i)] = 1;
    }
    s = After(',', s);
  }
}

void FormatTrackRange(const TTrackFlags& flags, std::string& text) {
  text.clear();
  bool warned = false;
  size_t i = 0;
  while (i <= 254) {
    if (flags[i] != 0) {
      size_t e = i;
      while (e < 255 && flags[e + 1] != 0) ++e;
      if (!text.empty()) text += ',';
      text += std::to_string(i);
      if (e != i) text += "-" + std::to_string(e);
      i = e + 1;
    } else {
      ++i;
    }
    if (text.size() > 240 && !warned) {
      warned = true;
      ShowErrorBox(PS(4045), "");
    }
  }
  bool all = true, anyOne = false;
  for (uint8_t f : flags) {
    if (f == 0) all = false;
    if (f == 1) anyOne = true;
  }
  // With all 256 flags set the loop has built "0-255", which is replaced here by the range the
  // parser accepts.
  if (all) text = "1-255";
  else if (!anyOne) text.clear();
}

}  // namespace vx
