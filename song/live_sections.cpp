/*
 * Keeps the live window's records as raw bytes, clears them all at once and tests whether one has
 * a bar.
 */
#include "song/live_sections.h"

#include <cstring>

namespace vx {

uint8_t LiveWindowSections[kLiveSectionsBytes];

void ClearLiveWindowSections() { std::memset(LiveWindowSections, 0, sizeof LiveWindowSections); }

bool AnyLiveSectionSet() {
  for (int i = 0; i < kLiveSectionCount; ++i) {
    int32_t bar = 0;
    // The bar is copied out because records of 65 bytes leave most of them unaligned for a 32-bit
    // read.
    std::memcpy(&bar, LiveWindowSections + i * kLiveSectionSize, 4);
    if (bar > 0) return true;
  }
  return false;
}

}  // namespace vx
