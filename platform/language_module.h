#pragma once
// A language module: a data file holding message texts in another language,
// in the same format as the program's own table (one "id<TAB>text" line per
// message, '#' starts a comment line, \n \r \t \\ are escapes, UTF-8 text).
// The program and the engine library look message ids up in it first.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace vx {

using TMessageTable = std::unordered_map<uint16_t, std::string>;

// Parses catalogue text into the table; lines that are not "id<TAB>text" with
// an id of 1..65535 are skipped. Returns the number of entries stored.
size_t ParseMessageTable(const char* data, size_t size, TMessageTable& table);

class TLanguageModule {
 public:
  // Loads a module file; nullptr (with the reason in error) when it cannot be
  // read or holds no message at all.
  static std::unique_ptr<TLanguageModule> LoadFromFile(const std::string& path,
                                                       std::string* error = nullptr);
  static std::unique_ptr<TLanguageModule> FromText(const std::string& text);

  // True when the module holds the id; out gets its text (possibly empty).
  bool Lookup(uint16_t id, std::string& out) const;
  size_t Count() const { return table_.size(); }
  const std::string& FilePath() const { return path_; }

 private:
  TMessageTable table_;
  std::string path_;
};

}  // namespace vx
