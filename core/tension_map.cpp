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
  return TensionMap[chordType * kTensionMapRowBytes + column];
}

}  // namespace vx
