/*
 * Packs and unpacks runs of zero bytes, each in one forward pass.
 */
#include "accompaniment/zero_run.h"

#include <algorithm>

namespace vx {

std::vector<uint8_t> ZeroRunPack(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size / 4 + 16);
  for (size_t i = 0; i < size;) {
    if (data[i] != 0) {
      out.push_back(data[i++]);
      continue;
    }
    // Longer runs are split to fit the count byte: 300 zeros give 0 255 0 45.
    size_t n = 0;
    while (i < size && data[i] == 0 && n < 255) ++i, ++n;
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(n));
  }
  return out;
}

std::vector<uint8_t> ZeroRunUnpack(const uint8_t* data, size_t size, size_t maxOut, uint8_t endByte, bool* endFound) {
  if (endFound) *endFound = false;
  std::vector<uint8_t> out;
  out.reserve(std::min<size_t>(maxOut, size * 4 + 16));
  for (size_t i = 0; i < size && out.size() < maxOut;) {
    // Tested only between packed items, so a count of A0 cannot start a marker; once the output is
    // full, endFound stays false.
    if (endByte != 0 && i + 2 < size && data[i] == 0xA0 && data[i + 1] == 0xB0 && data[i + 2] == endByte) {
      if (endFound) *endFound = true;
      break;
    }
    if (data[i] != 0) {
      out.push_back(data[i++]);
      continue;
    }
    if (i + 1 >= size) break;
    // Clipped to the room left: at 8 of 10 bytes, a count of 5 adds 2.
    const size_t n = std::min<size_t>(data[i + 1], maxOut - out.size());
    out.insert(out.end(), n, 0);
    i += 2;
  }
  return out;
}

}  // namespace vx
