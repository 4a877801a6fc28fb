#pragma once
// A caption from the message catalogue, or the designed text where the
// catalogue has none for the id.
#include <string>

#include "core/message_catalogue.h"

namespace vx {

inline std::string CaptionText(int id, const char* designed) {
  std::string text = id > 0 ? PS(id) : std::string();
  return text.empty() ? std::string(designed) : text;
}

}  // namespace vx
