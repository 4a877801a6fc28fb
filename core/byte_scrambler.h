#pragma once
// The reversible byte substitution that the native song file applies to some
// of its data blocks: the writer scrambles a buffer in place before writing
// it, the reader unscrambles it after reading.
#include <array>
#include <cstddef>
#include <cstdint>

namespace vx {

// Only bytes of this value or below are ever substituted.
constexpr uint8_t ScrambleThreshold = 0xBF;
// Positions at or beyond this are never substituted; also the default length.
constexpr uint16_t ScrambleLengthLimit = 8192;
// Position i is substituted only when ScramblePattern[i % size] is set.
constexpr std::array<bool, 12> ScramblePattern = {true, false, true, true, false, true,
                                                  false, false, true, true, true, false};

// Forward table: b -> (b * 77 + 41) mod 192 for b <= 0xBF (77 is prime to
// 192, so this permutes 0..0xBF); bytes above the threshold map to themselves.
// The reverse table is its inverse.
const std::array<uint8_t, 256>& ScrambleForwardTable();
const std::array<uint8_t, 256>& ScrambleReverseTable();

// length 0 means ScrambleLengthLimit; a longer length is cut to it. Nothing
// happens for a nil buffer.
void ScrambleBuffer(uint8_t* buffer, uint16_t length);
void UnscrambleBuffer(uint8_t* buffer, uint16_t length);

}  // namespace vx
