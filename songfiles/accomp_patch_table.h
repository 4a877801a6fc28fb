#pragma once
// The accompaniment songs' patch values: 1-128 a General MIDI program + 1,
// 129-255 a sound of the extended table (program, bank MSB 121, bank LSB).
#include <cstdint>

namespace vx {

constexpr int kExtendedPatchCount = 127;

struct TExtendedPatch {
  uint8_t Program = 0;  // 1-128; 0 none
  uint8_t BankMSB = 0;
  uint8_t BankLSB = 0;
};

// The program and banks a patch value stands for: values 0-128 map to
// themselves with banks 0; 129-255 the extended table's entry.
TExtendedPatch ExtendedPatch(int value);

}  // namespace vx
