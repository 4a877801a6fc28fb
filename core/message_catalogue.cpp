/*
 * Turns message ids into display text. The loaders go through Load, which picks a source, cuts the
 * text to the loader's capacity and applies translator or marker mode. It works in UTF-16 so that
 * limits count wide characters, and the result goes out as UTF-8 or ANSI. The PS variants edit
 * that finished text, so they also see the digits or star a mode has added.
 */
#include "core/message_catalogue.h"

#include <cstring>

#include "platform/language_module.h"

namespace vx {

TLanguageModule* LanguageDLL = nullptr;
bool TranslatorMode = false;
bool MarkerMode = false;

extern "C" const char vx_messages_tsv[];

namespace {

// Parsed once on first use and never freed, so lookups still work while other static objects are
// being destroyed at exit.
const TMessageTable& OwnTable() {
  static const TMessageTable* table = [] {
    auto* t = new TMessageTable;
    ParseMessageTable(vx_messages_tsv, std::strlen(vx_messages_tsv), *t);
    return t;
  }();
  return *table;
}

std::u16string Cut(std::u16string s, size_t maxChars) {
  if (s.size() > maxChars) s.resize(maxChars);
  return s;
}

enum class TLoader { kPS, kMsgText, kCaption };

// The shared lookup: the loader's preset, the language module, then the own
// table; then translator mode or else marker mode.
std::u16string Load(uint16_t id, TLoader loader) {
  const size_t capacity = loader == TLoader::kPS ? kPSBufferChars : kMsgTextBufferChars;
  std::u16string buffer = loader == TLoader::kPS ? u"1" : u"";
  std::string text;
  // A module entry that yields no characters falls back to the own table.
  bool found = LanguageDLL && LanguageDLL->Lookup(id, text) && !text.empty();
  if (!found) {
    auto it = OwnTable().find(id);
    if (it != OwnTable().end()) {
      text = it->second;
      found = true;
    }
  }
  // One place is held back so that the marker star still fits: a full PS text of 999 characters
  // becomes 1000.
  if (found) buffer = Cut(Utf8ToWide(text), capacity - 1);

  if (TranslatorMode) {
    std::u16string digits = Utf8ToWide(std::to_string(id));
    if (loader == TLoader::kCaption) return digits;
    const size_t n = digits.size();
    if (buffer.size() <= n) return digits;
    size_t amp = PosOfCharDBCS(u'&', buffer);
    // An ampersand among the characters the digits will cover goes first, so that the digits
    // replace visible letters: id 123 over "&File" gives "123e".
    if (amp != 0 && amp <= n) buffer.erase(amp - 1, 1);
    if (buffer.size() <= n) return digits;
    return digits + buffer.substr(n);
  }
  if (MarkerMode) return Cut(u"*" + buffer, capacity);
  return buffer;
}

// The pointer refers to the caller's own static buffer, so MsgText and MsgCaptionText do not
// overwrite each other's result.
const char* CopyToBuffer(std::string& buffer, const std::u16string& text) {
  buffer = WideToUtf8(text);
  return buffer.c_str();
}

}  // namespace

bool CatalogueHasId(uint16_t id) { return OwnTable().count(id) != 0; }
bool MessageIdHeld(uint16_t id) {
  std::string text;
  return CatalogueHasId(id) || (LanguageDLL && LanguageDLL->Lookup(id, text));
}
size_t CatalogueSize() { return OwnTable().size(); }

std::string PS(int id) { return WideToUtf8(Load(static_cast<uint16_t>(id), TLoader::kPS)); }
std::string PS2(int id) { return PS(id); }
std::string PS3(int id) { return PS(id); }

const char* MsgText(uint16_t id) {
  static std::string buffer;
  return CopyToBuffer(buffer, Load(id, TLoader::kMsgText));
}

const char* MsgCaptionText(uint16_t id) {
  static std::string buffer;
  return CopyToBuffer(buffer, Load(id, TLoader::kCaption));
}

const char* MsgAnsiText(uint16_t id) {
  static std::string buffer;
  buffer = WideToCodePage(Load(id, TLoader::kPS), SystemCodePage);
  if (buffer.size() > static_cast<size_t>(kMsgAnsiTextBufferChars)) {
    // Keep whole characters: walk the pairs up to the limit.
    size_t i = 0;
    while (i < buffer.size()) {
      size_t step = IsLeadByte(static_cast<uint8_t>(buffer[i])) ? 2 : 1;
      // A lead byte at offset 256 would need 258 bytes, so the walk stops there and 256 bytes
      // remain.
      if (i + step > static_cast<size_t>(kMsgAnsiTextBufferChars)) break;
      i += step;
    }
    buffer.resize(i);
  }
  return buffer.c_str();
}

std::string WrapHint(const std::string& loaded) {
  if (ActiveLanguageCode == 10 || ActiveLanguageCode == 3) return loaded;
  constexpr int kWidth = 60;
  const std::u16string s = Utf8ToWide(loaded);
  std::u16string out;
  out.reserve(s.size() + s.size() / 16);
  int column = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    ++column;
    if (c == u' ' && i + 1 < s.size()) {
      size_t e = s.find(u' ', i + 1);
      if (e == std::u16string::npos) e = s.size();
      // The distance e - i counts the blank again along with the next word. At column 50 an
      // 8-letter word gives 59 and stays, while a 9-letter word gives 60 and starts a new line.
      if (column + static_cast<int>(e - i) < kWidth) {
        out += u' ';
      } else {
        out += u'\n';
        column = 0;
      }
    } else {
      out += c;
      if (c == u'\n') column = 0;
    }
    if (column >= kWidth) {  // a word longer than a line
      out += u"\n ";
      column = 0;
    }
  }
  for (char16_t& c : out)
    if (c == u'|') c = u'/';
  return WideToUtf8(out);
}

std::string PSHint(int id) { return WrapHint(PS(id)); }

std::string PSNoControls(uint16_t id) {
  std::string s = PS(id);
  // Each pass searches what the previous cut left, so the text ends before whichever of the three
  // comes earliest.
  for (char c : {'\b', '\t', '\a'}) {
    size_t p = s.find(c);
    if (p != std::string::npos) s.erase(p);
  }
  return s;
}

std::string PSNoAccelerator(uint16_t id) {
  std::string s = PS(id);
  size_t p = s.find('&');
  if (p != std::string::npos) s.erase(p, 1);
  return s;
}

}  // namespace vx
