/*
 * Lists the languages the dialog can offer by probing for module files, and maps a language code
 * back to its row.
 */
#include "views/performance/language_rows.h"

#include <filesystem>

#include "core/language_setting.h"

namespace vx {

std::vector<TLanguageRow> LanguageRows(const std::string& programFolder) {
  std::vector<TLanguageRow> rows{{0, LanguageName(0)}};
  for (uint8_t code = 1; code < kLanguageCount; ++code) {
    // The error code keeps a failed lookup from throwing; such a language is left out.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(programFolder + LanguageModuleFileName(code), ec)) continue;
    rows.push_back({code, code == 3 ? std::string("Traditional Chinese") : LanguageName(code)});
  }
  return rows;
}

int LanguageRowOf(const std::vector<TLanguageRow>& rows, uint8_t code) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].Code == code) return static_cast<int>(i);
  return 0;
}

}  // namespace vx
