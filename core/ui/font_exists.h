#pragma once
#include <string>

namespace vx {

// True when the window system offers a font family with exactly this name
// (at most 100 characters are compared).
bool FontExists(const std::string& faceName);

}  // namespace vx
