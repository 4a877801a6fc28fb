#pragma once
// The drum tools' texts: the catalogue's (or the language module's) text of
// an id, or the designed English text where neither has one.
#include <QString>
#include <string>

#include "core/message_catalogue.h"

namespace vx {

inline QString DrumText(int id, const char* english) {
  const std::string s = PS(id);
  // PS answers "1" for an id nobody knows.
  const bool unknown = s.empty() || (s == "1" && !CatalogueHasId(static_cast<uint16_t>(id)));
  return QString::fromStdString(unknown ? std::string(english) : s);
}

}  // namespace vx
