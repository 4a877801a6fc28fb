/*
 * Owns the tension table's single block and reads it by row and column; until allocation succeeds,
 * every lookup gives 0.
 */
#include "core/tension_map.h"

#include "core/memory.h"

namespace vx {

uint8_t* TensionMap = nullptr;

bool AllocTensionMap() {
  if (!TensionMap) TensionMap = static_cast<uint8_t*>(MemAlloc(kTensionMapBytes));
  return TensionMap != nullptr;
}

uint8_t TensionOf(uint8_t chordType, TTensionColumn column) {
  if (!TensionMap) return 0;
  // Rows lie end to end: chord type 2 with tcSeventh reads byte 2 * 6 + 2 = 14.
  return TensionMap[chordType * kTensionMapRowBytes + column];
}

std::string TensionDiagnosticText(uint8_t chordType) {
  static const int kShown[6] = {99, 0, -1, 1, -2, 3};
  std::string text = "(";
  for (int c = 0; c < kTensionMapRowBytes; ++c) {
    const uint8_t entry = TensionOf(chordType, static_cast<TTensionColumn>(c));
    if (c > 0) text += ",";
    text += std::to_string(entry < 6 ? kShown[entry] : entry);
  }
  return text;
}

}  // namespace vx
