#pragma once
// The live window's section records: 10 sections and 3 further records of 65
// bytes each, every record beginning with its bar (32-bit, little-endian).
#include <cstdint>

namespace vx {

constexpr int kLiveSectionSize = 65;
constexpr int kLiveSectionCount = 13;
constexpr int kLiveSectionsBytes = kLiveSectionSize * kLiveSectionCount;  // 845

extern uint8_t LiveWindowSections[kLiveSectionsBytes];

void ClearLiveWindowSections();
// True when any record's bar is positive.
bool AnyLiveSectionSet();

}  // namespace vx
