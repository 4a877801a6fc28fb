/*
 * Turns numbers into display texts, pads and trims strings, and does small integer arithmetic. The
 * real-number formatters all go through FormatFixed and differ in how they choose decimals, cut
 * the result and tidy its zeros or digit groups. The padding functions measure with CharCount and
 * build their filler with Utf8Of, so a multi-byte character fills one place. Trimming and case
 * changes work byte by byte. Apart from the buffer in IntToPChar, no call leaves anything behind
 * for the next.
 */
#include "core/text_helpers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vx {

namespace {

// Characters of a UTF-8 text (continuation bytes are not counted).
size_t CharCount(const std::string& s) {
  // Continuation bytes have the form 10xxxxxx, so counting all other bytes counts the lead bytes:
  // "é" takes two bytes and counts as 1.
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Encodes one code point in one to four bytes, six bits to each continuation byte. U+00E9 becomes
// C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// x with the given decimals and minimum width, "." as the point, in any locale.
std::string FormatFixed(double x, int width, int decimals) {
  // The largest double has 309 digits before the point, so with sign and point there is room for
  // 89 decimals. If the text does not fit, to_chars reports an error and the result is only the
  // blanks of the width.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof(buf), x, std::chars_format::fixed, decimals);
  std::string s = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string();
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width - static_cast<int>(s.size())), ' ');
  return s;
}

bool HasFraction(double x) { return x - static_cast<double>(TruncInt64(x)) != 0; }

}  // namespace

std::string ByteToHex(uint8_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 15]};
}

std::string LongToStr(int32_t value) { return std::to_string(value); }
std::string Int64ToStr(int64_t value) { return std::to_string(value); }

const char* IntToPChar(int32_t value) {
  static char buffer[17];
  std::snprintf(buffer, sizeof(buffer), "%d", value);
  return buffer;
}

// The longest value, -2147483648, has exactly 11 characters, so the cut removes nothing.
std::string IntToStr11(int32_t value) { return std::to_string(value).substr(0, 11); }

std::string RealToStr(double x) {
  return FormatFixed(x, 0, HasFraction(x) ? 2 : 0).substr(0, 14);
}

// The cut to 30 characters comes before the zeros are removed, so zeros exposed by the cut go too.
// With 10 decimals, 2.5 is first "2.5000000000" and ends as "2.5".
void RealToStrTrimmed(int width, int decimals, std::string& out, double x) {
  out = HasFraction(x) ? FormatFixed(x, width, decimals) : FormatFixed(x, 0, 0);
  out = out.substr(0, 30);
  // Without a point the zeros at the end are significant: 100 must not become "1".
  if (out.find('.') == std::string::npos) return;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
}

void RealToStr10(std::string& out, double x) { RealToStrTrimmed(3, 10, out, x); }
void RealToStr3(std::string& out, double x) { RealToStrTrimmed(3, 3, out, x); }

void RealToStrGrouped(int width, int decimals, std::string& out, double x) {
  std::string plain = FormatFixed(x, width, decimals);
  size_t k = 0;
  while (k < plain.size() && plain[k] == ' ') ++k;
  plain.erase(0, k);
  size_t point = plain.find('.');
  if (point == std::string::npos) point = plain.size();
  // A minus sign is copied ahead of the grouping, so it is not counted as a digit.
  size_t firstDigit = (!plain.empty() && plain[0] == '-') ? 1 : 0;
  out = plain.substr(0, firstDigit);
  for (size_t i = firstDigit; i < point; ++i) {
    out += plain[i];
    // A comma follows a digit when a multiple of three digits is still to come: in 1234567 that is
    // after the 1 (six left) and after the 4 (three left).
    size_t toCome = point - i - 1;
    if (toCome > 0 && toCome % 3 == 0) out += ',';
  }
  out += plain.substr(point);
  if (out.size() < k) out.insert(0, k - out.size(), ' ');
}

// Changes only a to z, so the bytes of multi-byte characters pass through untouched.
std::string UpperCaseAscii(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string CharString(char32_t code, int count) {
  std::string one = Utf8Of(code), out;
  // At most 255 repetitions; a count of zero or below gives an empty text.
  for (int i = 0; i < count && i < 255; ++i) out += one;
  return out;
}

std::string PadRight(const std::string& text, char32_t ch, int length) {
  size_t n = CharCount(text);
  // A text that already has the length is returned whole; padding never shortens it.
  if (static_cast<int>(n) >= length) return text;
  std::string out = text;
  std::string one = Utf8Of(ch);
  for (size_t i = n; static_cast<int>(i) < length; ++i) out += one;
  return out;
}

std::string PadRightBlanks(const std::string& text, int length) { return PadRight(text, U' ', length); }

std::string PadLeft(const std::string& text, char32_t ch, int length) {
  size_t n = CharCount(text);
  // A text of 255 characters or more is returned unchanged, whatever length is asked for.
  if (static_cast<int>(n) >= length || n >= 255) return text;
  std::string pad;
  std::string one = Utf8Of(ch);
  for (size_t i = n; static_cast<int>(i) < length; ++i) pad += one;
  return pad + text;
}

// Tabs, line breaks and other control characters count as blanks here. The unsigned cast matters:
// with a signed char, UTF-8 bytes from 128 up would be negative and be trimmed as well.
std::string TrimLeading(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
  return text.substr(i);
}

std::string TrimBoth(const std::string& text) {
  std::string s = TrimLeading(text);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.pop_back();
  return s;
}

std::string TrimWhiteSpace(const std::string& text) {
  // The two ends stop when they meet, so a text of white space only gives an empty result.
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return text.substr(a, b - a);
}

std::string UpperCaseChars(std::string text) {
  // std::toupper accepts only values of unsigned char (or EOF), hence the cast before the call.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string GetExtension3(const std::string& fileName) {
  size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return {};
  // A dot in a folder name is not an extension: "a.b/song" gives an empty text, while "song.midi"
  // gives "mid".
  if (fileName.find_first_of("\\/", dot) != std::string::npos) return {};
  return fileName.substr(dot + 1, 3);
}

void AssignString(const std::string& text, std::string& out) { out = text; }
void AssignStringCleared(const std::string& text, std::string& out) {
  out.clear();
  out = text;
}

int32_t MinInt(int32_t a, int32_t b) { return a < b ? a : b; }
int64_t MaxInt64(int64_t a, int64_t b) { return a > b ? a : b; }
double MinReal(double a, double b) { return a < b ? a : b; }
double MaxReal(double a, double b) { return a > b ? a : b; }

int32_t PercentOf(int32_t a, int32_t b) {
  // The product is formed in 64 bits, since two 32-bit factors can exceed 32 bits before the
  // division by 100.
  const int64_t v = static_cast<int64_t>(a) * b;
  int64_t q = v / 100, r = v % 100;  // both truncated toward zero
  const int64_t twice = 2 * (r < 0 ? -r : r);
  // Twice the remainder is compared with 100 to avoid fractions. 5 x 50 = 250 leaves q = 2 and a
  // half, and 2 is even, so it stays; 7 x 50 = 350 has q = 3, which is odd, and becomes 4. A
  // negative product moves away from zero: -350 gives -4.
  if (twice > 100 || (twice == 100 && (q & 1) != 0)) q += v < 0 ? -1 : 1;
  return static_cast<int32_t>(q);
}

int32_t Log2Int(int32_t a) {
  int32_t n = 0;
  // Each halving drops the remainder, so the result is the logarithm rounded down: 1000 gives 9.
  while (a > 1) {
    a /= 2;
    ++n;
  }
  return n;
}

int32_t IntPower(int32_t a, int32_t b) {
  if (b < 0) return a;
  uint32_t result = 1;  // unsigned: an overflow wraps as the integer type does
  for (int32_t i = 0; i < b; ++i) result *= static_cast<uint32_t>(a);
  return static_cast<int32_t>(result);
}

bool ReturnFalse() { return false; }
bool ReturnZero(char16_t) { return false; }

}  // namespace vx
