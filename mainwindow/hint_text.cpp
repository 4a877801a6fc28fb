/*
 * Wraps hint text in one pass, looking ahead at each blank to choose between a blank and a line
 * feed.
 */
#include "mainwindow/hint_text.h"

namespace vx {

std::string WrapHintText(const std::string& text, int width, uint8_t languageCode) {
  if (text.empty() || languageCode == 10 || languageCode == 3) return text;
  std::string out;
  int column = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' && i + 1 < text.size()) {
      size_t end = text.find(' ', i + 1);
      if (end == std::string::npos) end = text.size();
      // The distance includes the blank itself: at width 10, "abcd efghij" gives 4 + 7 = 11, so
      // the line breaks there.
      if (column + static_cast<int>(end - i) < width) {
        out += ' ';
        ++column;
      } else {
        out += '\n';
        column = 0;
      }
      continue;
    }
    out += c;
    column = (c == '\n') ? 0 : column + 1;
    if (column >= width) {
      out += "\n ";
      column = 0;
    }
  }
  for (char& c : out)
    if (c == '|') c = '/';
  return out;
}

}  // namespace vx
