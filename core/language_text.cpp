/*
 * Converts text between UTF-8, UTF-16 and Windows code pages, and searches and trims text that may
 * hold double-byte characters. The page is SystemCodePage or comes from LanguageCodePage, which
 * derives it from ActiveLanguageCode. Code page work goes through WideToCodePage and
 * CodePageToWide, which convert one character at a time with iconv so that one bad character costs
 * one replacement and not the whole text. The UTF-8 routines do their own bit work and depend on
 * neither setting.
 */
#include "core/language_text.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <utility>

namespace vx {

// The tests below read this value and not LanguageCode of the language setting; nothing here
// copies one to the other.
uint8_t ActiveLanguageCode = 0;
uint16_t SystemCodePage = 1252;

bool IsEnglishLanguage() { return ActiveLanguageCode == 0; }
bool IsLanguage10Or14() { return ActiveLanguageCode == 10 || ActiveLanguageCode == 14; }
bool IsLanguage3Or12() { return ActiveLanguageCode == 3 || ActiveLanguageCode == 12; }
bool IsLanguage11() { return ActiveLanguageCode == 11; }
bool IsCyrillicLanguage() { return ActiveLanguageCode == 18; }
bool IsCentralEuropeanLanguage() { return ActiveLanguageCode == 20; }
bool LanguageUsesSystemCodePage() {
  return IsLanguage3Or12() || IsLanguage10Or14() || IsCyrillicLanguage() || IsLanguage11();
}
bool IsJapaneseCodePage() { return SystemCodePage == 932; }

uint16_t LanguageCodePage() {
  if (IsCentralEuropeanLanguage()) return 1250;
  // Must come before the system page test: language 18 also counts as a user of the system page
  // and would otherwise get that one.
  if (IsCyrillicLanguage()) return 1251;
  if (IsEnglishLanguage() || LanguageUsesSystemCodePage()) return SystemCodePage;
  return 1252;
}

namespace {

constexpr char kDefaultChar = '?';

// One converter per direction and page and thread; iconv_open is not cheap.
// The converters are closed when their thread ends.
struct TConverterCache {
  // Keyed by page and direction. Failed opens are stored too, so an unknown page is not tried
  // again for each text.
  std::map<std::pair<uint16_t, bool>, iconv_t> Open;
  ~TConverterCache() {
    for (auto& [key, cd] : Open)
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

iconv_t Converter(uint16_t codePage, bool toWide) {
  // One cache for each thread, because a converter carries state between calls and must not be
  // used by two threads at once.
  thread_local TConverterCache cache;
  auto key = std::make_pair(codePage, toWide);
  auto it = cache.Open.find(key);
  if (it != cache.Open.end()) return it->second;
  std::string page = "CP" + std::to_string(codePage);
  // Naming the byte order keeps iconv from writing a byte order mark in front of the output.
  iconv_t cd = toWide ? iconv_open("UTF-16LE", page.c_str()) : iconv_open(page.c_str(), "UTF-16LE");
  cache.Open[key] = cd;
  return cd;
}

bool IsNonSpacingMark(char16_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

bool IsDoubleBytePage(uint16_t cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950; }

bool IsLeadInPage(uint8_t b, uint16_t cp) {
  // In page 932 the values 0xA1 to 0xDF are single-byte katakana, hence the gap between the two
  // ranges.
  if (cp == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  if (IsDoubleBytePage(cp)) return b >= 0x81 && b <= 0xFE;
  return false;
}

// Converts one wide character (or surrogate pair) to the page; false when the
// page has no equivalent.
bool ConvertOne(iconv_t cd, const char16_t* c, size_t units, std::string& out) {
  // Room for two units of two bytes, so units must not exceed 2. The bytes are laid out low first
  // by hand, whatever the machine's own order.
  char in[4];
  for (size_t i = 0; i < units; ++i) {
    in[2 * i] = static_cast<char>(c[i] & 0xFF);
    in[2 * i + 1] = static_cast<char>(c[i] >> 8);
  }
  char buf[8];
  char* ip = in;
  size_t il = units * 2;
  char* op = buf;
  size_t ol = sizeof(buf);
  // Returns the cached converter to its initial state, so nothing from an earlier failed character
  // carries over.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return false;
  out.append(buf, static_cast<size_t>(op - buf));
  return true;
}

}  // namespace

std::string WideToCodePage(const std::u16string& text, uint16_t codePage) {
  std::string out;
  if (text.empty()) return out;
  iconv_t cd = Converter(codePage, false);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // Combining marks are dropped, not replaced: "e" followed by U+0301 gives "e", without a '?'.
    if (IsNonSpacingMark(c)) continue;
    // ASCII bypasses iconv, so it survives even when no converter could be opened.
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // A surrogate pair is one character: it is converted as a whole, or gives a single '?'.
    size_t units = (IsHighSurrogate(c) && i + 1 < text.size()) ? 2 : 1;
    if (cd == reinterpret_cast<iconv_t>(-1) || !ConvertOne(cd, &text[i], units, out))
      out += kDefaultChar;
    i += units - 1;
  }
  return out;
}

std::u16string CodePageToWide(const std::string& ansi, uint16_t codePage) {
  std::u16string out;
  if (ansi.empty()) return out;
  iconv_t cd = Converter(codePage, true);
  const bool dbcs = IsDoubleBytePage(codePage);
  for (size_t i = 0; i < ansi.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(ansi[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      continue;
    }
    // In page 932 the bytes 0x82 0xA0 are taken together and give U+3042. A pair that cannot be
    // converted is also used up whole and gives one '?'.
    size_t n = (dbcs && IsLeadInPage(b, codePage)) ? 2 : 1;
    if (i + n > ansi.size()) {  // a lead byte without its trail byte
      out += static_cast<char16_t>(kDefaultChar);
      break;
    }
    char in[2] = {ansi[i], n == 2 ? ansi[i + 1] : '\0'};
    char buf[8];
    char* ip = in;
    size_t il = n;
    char* op = buf;
    size_t ol = sizeof(buf);
    bool ok = cd != reinterpret_cast<iconv_t>(-1);
    if (ok) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1);
    }
    if (ok) {
      // iconv delivers the low byte first; each two bytes make one unit, and a character may yield
      // more than one.
      for (char* p = buf; p + 1 < op; p += 2)
        out += static_cast<char16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
    } else if (!dbcs) {
      out += static_cast<char16_t>(b);  // the unassigned bytes of the Western pages pass through
    } else {
      out += static_cast<char16_t>(kDefaultChar);
    }
    i += n - 1;
  }
  return out;
}

std::string WideToAnsiForLanguage(const std::u16string& text) {
  return WideToCodePage(text, LanguageCodePage());
}

std::u16string AnsiToWideForLanguage(const std::string& ansi) {
  return CodePageToWide(ansi, LanguageCodePage());
}

const char* WideToAnsiP(const char16_t* text) {
  // One buffer serves all calls: the returned pointer holds only until the next call, so copy the
  // text before converting another, and do not call this from two threads at once. Null gives an
  // empty text, not null. AnsiToWideP works the same way.
  static std::string buffer;
  buffer = text ? WideToCodePage(std::u16string(text), SystemCodePage) : std::string();
  return buffer.c_str();
}

const char16_t* AnsiToWideP(const char* ansi) {
  static std::u16string buffer;
  buffer = ansi ? CodePageToWide(std::string(ansi), SystemCodePage) : std::u16string();
  return buffer.c_str();
}

char16_t AnsiCharToWide(uint8_t ch) {
  if (ch == 0) return 0;
  // A lead byte by itself has no trail byte here and so comes back as '?'.
  std::u16string w = CodePageToWide(std::string(1, static_cast<char>(ch)), SystemCodePage);
  return w.empty() ? 0 : w[0];
}

// Damaged input does not stop the conversion: a wrong byte gives U+FFFD and reading resumes at the
// very next byte, so a valid character after it is kept. A sequence cut off by the end of the text
// gives one U+FFFD.
std::u16string Utf8ToWide(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    uint32_t cp;
    size_t n;
    if (b < 0x80) { cp = b; n = 1; }
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; n = 2; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; n = 3; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; n = 4; }
    else { out += u'\uFFFD'; ++i; continue; }
    if (i + n > text.size()) { out += u'\uFFFD'; break; }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      uint8_t c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) { out += u'\uFFFD'; ++i; continue; }
    if (cp >= 0x10000) {
      // Splits the 20 bits left into two halves of ten: U+1F3B5 leaves 0xF3B5, whose halves 0x3C
      // and 0x3B5 give 0xD83C and 0xDFB5.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += n;
  }
  return out;
}

std::string WideToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    // Only a high surrogate followed by a low one is joined; the extra step then skips the second
    // unit.
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // Two bytes carry 5 + 6 bits: U+00E9 gives 0xC3 0xA9. The longer forms below add six bits
      // with each further byte.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToSystemAnsi(const std::string& text) {
  return WideToCodePage(Utf8ToWide(text), SystemCodePage);
}

std::string SystemAnsiToUtf8(const std::string& ansi) {
  return WideToUtf8(CodePageToWide(ansi, SystemCodePage));
}

bool IsLeadByte(char16_t ch) { return IsLeadInPage(static_cast<uint8_t>(ch & 0xFF), SystemCodePage); }

bool IsDBCSLead(uint8_t byte) {
  // Language 10 on a system with another page still gets lead ranges like those of Japanese,
  // instead of those of SystemCodePage.
  if (ActiveLanguageCode == 10 && SystemCodePage != 932)
    return (byte >= 128 && byte <= 159) || byte >= 224;
  return IsLeadByte(byte);
}

// The byte's value alone does not decide, since a trail byte can have a lead byte's value. The
// walk starts at the beginning to find where characters start: for 0x83 0x83 in page 932, position
// 0 is true, but position 1 is false because the walk goes from 0 to 2. Positions count from 0.
bool IsLeadByteAt(uint8_t byte, size_t pos, const char* text) {
  if (!text || !IsLeadByte(byte)) return false;
  size_t i = 0;
  while (i < pos && text[i]) {
    if (IsLeadByte(static_cast<uint8_t>(text[i])) && text[i + 1]) i += 2;
    else i += 1;
  }
  return i == pos && text[i] && IsLeadByte(static_cast<uint8_t>(text[i]));
}

bool IsDBCSPairAt(char16_t, size_t, const std::u16string&) { return false; }

// Gives a position counted from 1, or 0 when not found. The unit after a lead value is stepped
// over, so it cannot match by accident: in page 932, looking for 0x5C in 0x83 0x5C 0x5C gives 3,
// not 2.
size_t PosOfCharDBCS(char16_t ch, const std::u16string& text) {
  size_t i = 1;
  while (i <= text.size()) {
    char16_t c = text[i - 1];
    if (c == ch) return i;
    i += IsDBCSLead(static_cast<uint8_t>(c & 0xFF)) ? 2 : 1;
  }
  return 0;
}

size_t PosDBCS(const std::u16string& needle, const std::u16string& text) {
  if (needle.empty() || needle.size() > text.size()) return 0;
  size_t i = 1;
  // Stops when fewer units are left than the needle has. The steps are those of PosOfCharDBCS, so
  // a match cannot begin on a trail position.
  while (i + needle.size() - 1 <= text.size()) {
    if (text.compare(i - 1, needle.size(), needle) == 0) return i;
    i += IsDBCSLead(static_cast<uint8_t>(text[i - 1] & 0xFF)) ? 2 : 1;
  }
  return 0;
}

size_t DBCSLength(const std::u16string& text) {
  size_t pos = 1;
  while (pos < text.size()) pos += IsDBCSLead(static_cast<uint8_t>(text[pos - 1] & 0xFF)) ? 2 : 1;
  return pos;
}

namespace {

template <typename S, typename C>
void StripLeading(S& text, C ch) {
  size_t n = 0;
  while (n < text.size() && text[n] == ch) ++n;
  text.erase(0, n);
}

template <typename S>
void StripTrailing(S& text) {
  // A text of one single blank stays as it is, while two or more blanks are removed entirely.
  if (text.size() < 2 || text.back() != ' ') return;
  while (!text.empty() && text.back() == ' ') {
    // A blank after a lead value may be the second half of a character, so trimming stops there.
    if (text.size() >= 2 && IsDBCSLead(static_cast<uint8_t>(text[text.size() - 2] & 0xFF))) break;
    text.pop_back();
  }
}

}  // namespace

void StripLeadingBlanksW(std::u16string& text) { StripLeading(text, u' '); }
void StripLeadingBlanksA(std::string& text) { StripLeading(text, ' '); }
void StripLeadingDashesW(std::u16string& text) { StripLeading(text, u'-'); }
void StripLeadingDashesA(std::string& text) { StripLeading(text, '-'); }
void StripTrailingBlanksW(std::u16string& text) { StripTrailing(text); }
void StripTrailingBlanksA(std::string& text) { StripTrailing(text); }

}  // namespace vx
