/*
 * Converts the text of dialog fields into integers, reals and note numbers. The numeric readers
 * share one path: cut, trim, check the characters, convert, check the range, and on failure report
 * a code, mostly with the caller's default. ApplyIntRules and ApplyRealRules also name the message
 * to show, while ParseIntInRangeEx and ApplyByteRules return only the code. ParseNoteText wraps
 * ParseNoteName and turns its -1 into that same pattern.
 */
#include "core/typed_input.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/message_catalogue.h"

namespace vx {

namespace {

// Removes leading and trailing characters of code 32 and below.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string RangeMessage(int64_t minimum, int64_t maximum) {
  return PS(32) + " " + PS(33) + " " + std::to_string(minimum) + " " + PS(34) + " " +
         std::to_string(maximum) + ".";
}

TIntInput ApplyIntRules(const std::string& text, int32_t minimum, int32_t maximum, int32_t def,
                        bool cut12) {
  TIntInput r;
  // The cut comes before the trim, so leading blanks use up some of the 12 characters.
  std::string s = cut12 ? text.substr(0, 12) : text;
  s = Trim(s);
  if (cut12) s = s.substr(0, 12);

  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // After the trim a blank can only stand between other characters; it passes here and is dealt
    // with by the conversion below.
    if (c == ' ' || IsDigit(c) || (c == '-' && i == 0)) continue;
    r.Error = InputInvalidChar;
    r.Value = def;
    r.Message = TInputMessage::InvalidChar;
    return r;
  }

  // Decimal conversion; a blank between digits stops it at that position.
  int64_t v = 0;
  bool neg = false;
  size_t i = 0;
  if (!s.empty() && s[0] == '-') {
    neg = true;
    i = 1;
  }
  for (; i < s.size(); ++i) {
    if (s[i] == ' ') {
      // "1234 5" stops at index 4 and reports 5. The default is returned and Message stays None.
      r.Error = static_cast<int32_t>(i + 1);
      r.Value = def;
      return r;
    }
    // Once v reaches 100000000000 further digits are ignored. It is then far outside 32 bits, so
    // the range check still refuses it, and a long uncut text cannot overflow v.
    if (v < 100000000000LL) v = v * 10 + (s[i] - '0');
  }
  if (neg) v = -v;

  // An empty text or a lone "-" arrives here as 0, so a range that excludes 0 reports
  // InputOutOfRange with the default before the empty test is reached.
  if (v < minimum || v > maximum) {
    r.Error = InputOutOfRange;
    r.Value = def;
    r.Message = TInputMessage::Range;
    return r;
  }
  if (s.empty() || s == "-") {
    r.Error = InputEmpty;
    r.Value = 0;
    r.Message = TInputMessage::InvalidChar;
    return r;
  }
  r.Value = static_cast<int32_t>(v);
  return r;
}

int32_t ParseIntInRangeEx(const std::string& text, int32_t minimum, int32_t maximum, int32_t& error,
                          int32_t def) {
  TIntInput r = ApplyIntRules(text, minimum, maximum, def);
  error = r.Error;
  return r.Value;
}

int32_t ApplyByteRules(const std::string& text, int32_t minimum, int32_t maximum, int32_t& error,
                       int32_t def) {
  std::string s = Trim(text.substr(0, 6));
  if (s.empty()) {
    error = InputEmpty;
    return def;
  }
  for (char c : s) {
    // Unlike the integer rules, a blank inside the text is an invalid character here.
    if (!IsDigit(c) && c != '-') {
      error = InputInvalidChar;
      return def;
    }
  }
  // A "-" anywhere but first (or alone) is not a number.
  size_t start = s[0] == '-' ? 1 : 0;
  if (start == s.size() || s.find('-', start) != std::string::npos) {
    error = InputInvalidChar;
    return def;
  }
  // At most six characters remain, so the conversion cannot overflow.
  long v = std::strtol(s.c_str(), nullptr, 10);
  if (v < minimum || v > maximum) {
    error = InputOutOfRange;
    return def;
  }
  error = InputNoError;
  return static_cast<int32_t>(v);
}

TRealInput ApplyRealRules(const std::string& text, double minimum, double maximum, double def) {
  TRealInput r;
  std::string s = Trim(text.substr(0, 12));
  // This filter also keeps out forms that strtod would accept, such as "1e5", "0x10", "inf" and
  // "nan".
  for (char c : s) {
    if (!IsDigit(c) && c != '-' && c != '.') {
      r.Error = InputInvalidChar;
      r.Value = def;
      r.Message = TInputMessage::InvalidChar;
      return r;
    }
  }
  // An empty text keeps the value 0 but must still pass the range check.
  double v = 0;
  if (!s.empty()) {
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) {  // "-", "1.2.3", "1-2": not a number
      r.Error = InputInvalidChar;
      r.Value = def;
      r.Message = TInputMessage::InvalidChar;
      return r;
    }
  }
  if (!(v >= minimum) || v > maximum) {
    r.Error = InputOutOfRange;
    r.Value = def;
    r.Message = TInputMessage::Range;
    return r;
  }
  r.Value = v;
  return r;
}

int32_t ParseNoteName(std::string& text) {
  if (text.empty()) return -1;
  std::string s;
  for (char c : text)
    if (c != ' ') s += c;
  // Puts the octave at index 2 in every case: "C5" becomes "C 5", while "C#5" stays as it is.
  if (s.size() >= 2 && s[1] != '#' && s[1] != 'b')
    s.insert(1, 1, ' ');
  else if (s.size() == 1)
    s += ' ';

  static const struct {
    const char* name;
    int32_t pitch;
  } classes[] = {{"C ", 0},  {"C#", 1}, {"Db", 1},  {"D ", 2},  {"D#", 3},  {"Eb", 3},
                 {"E ", 4},  {"F ", 5}, {"F#", 6},  {"Gb", 6},  {"G ", 7},  {"G#", 8},
                 {"Ab", 8},  {"A ", 9}, {"A#", 10}, {"Bb", 10}, {"B ", 11}};
  std::string head = s.substr(0, 2);
  // Only the letter is raised; the second character must stay a small "b" to match a flat, so
  // "bb3" is looked up as "Bb".
  head[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(head[0])));
  int32_t pitch = -1;
  for (const auto& c : classes)
    if (head == c.name) pitch = c.pitch;
  // Spellings absent from the table, such as "Cb" and "E#", are refused.
  if (pitch < 0) return -1;

  std::string octave = s.size() > 2 ? s.substr(2) : std::string();
  if (octave.empty() || !IsDigit(octave[0])) return -1;
  // A second octave character may only be 0 or 1, which admits 10. Something like 20 also gets
  // through and fails the limit of 127 below.
  if (s.size() >= 4 && octave[1] != '0' && octave[1] != '1') return -1;
  int32_t oct = 0;
  for (size_t i = 0; i < octave.size() && IsDigit(octave[i]) && oct < 1000; ++i)
    oct = oct * 10 + (octave[i] - '0');

  if (s.size() > 4) s.erase(4, 1);
  // The caller gets s and not head, so the letter keeps the case it was typed in.
  text = s;
  // "C 5" gives 0 + 12 * 5 = 60. The highest note is "G 10", 7 + 120 = 127; "G#10" is refused.
  int32_t note = pitch + 12 * oct;
  return note > 127 ? -1 : note;
}

int32_t ParseNoteText(const std::string& text, int32_t& error, int32_t def, std::string& outText) {
  // Works on a copy, because ParseNoteName has already rewritten its argument when it refuses a
  // note above 127; on failure the caller gets the text as typed.
  std::string s = text;
  int32_t n = ParseNoteName(s);
  if (n < 0) {
    error = InputInvalidChar;
    outText = text;
    return def;
  }
  error = InputNoError;
  outText = s;
  return n;
}

}  // namespace vx
