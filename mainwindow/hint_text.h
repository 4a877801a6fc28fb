#pragma once
// Word-wrapping of the main window's tool-bar hints.
#include <cstdint>
#include <string>

namespace vx {

// Breaks the text at blanks so that lines stay below width columns; a word
// longer than the width is cut with a line feed and a blank. Japanese (10)
// and Chinese Traditional (3) texts are returned unchanged; otherwise every
// "|" becomes "/".
std::string WrapHintText(const std::string& text, int width, uint8_t languageCode);

}  // namespace vx
