#pragma once
// The rows of the language dialog: English first, then every language whose
// module file is in the program folder, in code order.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

struct TLanguageRow {
  uint8_t Code = 0;
  std::string Text;
};
std::vector<TLanguageRow> LanguageRows(const std::string& programFolder);
// The row of a code; 0 (English) when it is not listed.
int LanguageRowOf(const std::vector<TLanguageRow>& rows, uint8_t code);

}  // namespace vx
