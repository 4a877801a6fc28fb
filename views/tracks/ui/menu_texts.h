#pragma once
// A caption from the message catalogue, or the designed text where the
// catalogue has none for the id.
#include <string>

#include "core/message_catalogue.h"

namespace vx {

inline std::string CaptionText(int id, const char* designed) {
  std::string text = id > 0 ? PS(id) : std::string();
  // A missing id reads as the lookup's preset "1".
  const bool missing = text.empty() || (text == "1" && !CatalogueHasId(static_cast<uint16_t>(id)));
  return missing ? std::string(designed) : text;
}

}  // namespace vx
