/*
 * Turns the text of a language file into a table from message id to text and answers lookups from
 * it. LoadFromFile reads the whole file and hands it to FromText, which has ParseMessageTable fill
 * the table line by line with Unescape decoding each text. The table is filled before the module
 * is handed out, and Lookup only reads it.
 */
#include "platform/language_module.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace vx {

namespace {

// A language file is a few hundred kilobytes; anything far larger is not one.
constexpr std::streamoff kMaxModuleBytes = 32 * 1024 * 1024;

// An unknown escape loses its backslash, so "\q" gives "q", while a lone backslash at the end is
// kept.
std::string Unescape(const char* b, const char* e) {
  std::string out;
  out.reserve(static_cast<size_t>(e - b));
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

}  // namespace

// Entries are added to what the table already holds. A repeated id replaces the earlier text but
// still counts in the result.
size_t ParseMessageTable(const char* data, size_t size, TMessageTable& table) {
  size_t stored = 0;
  const char* p = data;
  const char* end = data + size;
  while (p < end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!eol) eol = end;
    const char* lineEnd = (eol > p && eol[-1] == '\r') ? eol - 1 : eol;
    if (p < lineEnd && *p != '#') {
      const char* q = p;
      // Digits stop being read once the id passes 65535, so a long run cannot overflow: "999999"
      // stops at 99999 and fails the range check below.
      long id = 0;
      while (q < lineEnd && *q >= '0' && *q <= '9' && id <= 65535) id = id * 10 + (*q++ - '0');
      if (q > p && q < lineEnd && *q == '\t' && id >= 1 && id <= 65535) {
        table[static_cast<uint16_t>(id)] = Unescape(q + 1, lineEnd);
        ++stored;
      }
    }
    // The last line needs no newline.
    p = eol < end ? eol + 1 : end;
  }
  return stored;
}

std::unique_ptr<TLanguageModule> TLanguageModule::LoadFromFile(const std::string& path,
                                                               std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<TLanguageModule> {
    if (error) *error = why + ": " + path;
    return nullptr;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open the language file");
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  // A failed tellg gives -1 and ends here too.
  if (size < 0 || size > kMaxModuleBytes) return fail("the language file is too large");
  in.seekg(0, std::ios::beg);
  std::string text(static_cast<size_t>(size), '\0');
  if (size > 0 && !in.read(text.data(), size)) return fail("cannot read the language file");
  auto module = FromText(text);
  if (!module) return fail("the language file holds no messages");
  module->path_ = path;
  return module;
}

std::unique_ptr<TLanguageModule> TLanguageModule::FromText(const std::string& text) {
  auto module = std::unique_ptr<TLanguageModule>(new TLanguageModule);
  if (ParseMessageTable(text.data(), text.size(), module->table_) == 0) return nullptr;
  return module;
}

// On a miss, out is left as it was.
bool TLanguageModule::Lookup(uint16_t id, std::string& out) const {
  auto it = table_.find(id);
  if (it == table_.end()) return false;
  out = it->second;
  return true;
}

}  // namespace vx
