#include "core/message_catalogue.h"

#include <cstring>
#include <unordered_map>

namespace vx {

TLanguageModule* LanguageDLL = nullptr;
bool TranslatorMode = false;
bool MarkerMode = false;
uint8_t ActiveLanguageCode = 0;

extern "C" const char vx_messages_tsv[];

namespace {

std::string Unescape(const char* b, const char* e) {
  std::string out;
  for (const char* p = b; p < e; ++p) {
    if (*p == '\\' && p + 1 < e) {
      ++p;
      switch (*p) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: out += *p; break;
      }
    } else {
      out += *p;
    }
  }
  return out;
}

// id<TAB>text lines; '#' starts a comment line.
const std::unordered_map<uint16_t, std::string>& OwnTable() {
  static const auto* table = [] {
    auto* t = new std::unordered_map<uint16_t, std::string>;
    const char* p = vx_messages_tsv;
    while (*p) {
      const char* eol = std::strchr(p, '\n');
      if (!eol) eol = p + std::strlen(p);
      const char* tab = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(eol - p)));
      if (*p != '#' && tab) {
        long id = std::strtol(p, nullptr, 10);
        if (id > 0 && id <= 65535) (*t)[static_cast<uint16_t>(id)] = Unescape(tab + 1, eol);
      }
      p = *eol ? eol + 1 : eol;
    }
    return t;
  }();
  return *table;
}

bool Lookup(uint16_t id, std::string& out) {
  const auto& t = OwnTable();
  auto it = t.find(id);
  if (it == t.end()) return false;
  out = it->second;
  return true;
}

}  // namespace

bool CatalogueHasId(uint16_t id) { return OwnTable().count(id) != 0; }

std::string PS(int id) {
  std::string s = "1";
  Lookup(static_cast<uint16_t>(id), s);
  return s;
}
std::string PS2(int id) { return PS(id); }
std::string PS3(int id) { return PS(id); }

const char* MsgText(uint16_t id) {
  static char buf[2048];
  std::string s;
  Lookup(id, s);
  std::strncpy(buf, s.c_str(), sizeof(buf) - 1);
  buf[sizeof(buf) - 1] = 0;
  return buf;
}

const char* MsgCaptionText(uint16_t id) {
  static char buf[2048];
  std::string s;
  Lookup(id, s);
  std::strncpy(buf, s.c_str(), sizeof(buf) - 1);
  buf[sizeof(buf) - 1] = 0;
  return buf;
}

}  // namespace vx
