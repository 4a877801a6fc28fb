/*
 * Inserts the Linux counterpart in brackets after whole-word Windows terms in a copy of the
 * caption, taking the table's pairs one after another.
 */
#include "core/facility_names.h"

#include <cctype>
#include <cstring>

namespace vx {

namespace {

struct TFacility {
  const char* Windows;
  const char* Linux;
};

constexpr TFacility kFacilities[] = {
    {"ASIO", "JACK"}, {"MME", "ALSA"}, {"DXi", "LV2"}, {"DirectX", "LV2"}, {"Recycle Bin", "Trash"}};

bool WordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

}  // namespace

std::string WithLinuxFacilityNames(const std::string& caption) {
  std::string out = caption;
  for (const TFacility& f : kFacilities) {
    const size_t n = std::strlen(f.Windows);
    const std::string added = std::string(" (") + f.Linux + ")";
    for (size_t at = out.find(f.Windows); at != std::string::npos; at = out.find(f.Windows, at + n)) {
      // A whole word (a mnemonic mark may stand before it), not already followed by its Linux name.
      if (at > 0 && WordChar(out[at - 1])) continue;
      if (at + n < out.size() && WordChar(out[at + n])) continue;
      if (out.compare(at + n, added.size(), added) == 0) continue;
      out.insert(at + n, added);
      // Steps over the inserted text, so the next find starts behind it: in "ASIO in", 7
      // characters go in at 4 and the search resumes at 11.
      at += added.size();
    }
  }
  return out;
}

}  // namespace vx
