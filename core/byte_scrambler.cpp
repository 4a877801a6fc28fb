/*
 * Swaps bytes in place through two 256-entry tables that are computed while compiling. Both public
 * buffer calls share Substitute and differ only in the table they pass, so a scramble followed by
 * an unscramble with the same length restores the buffer.
 */
#include "core/byte_scrambler.h"

namespace vx {

namespace {

// For example, 0 becomes 41, and 2 becomes 195 mod 192 = 3.
constexpr std::array<uint8_t, 256> MakeForward() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    t[std::size_t(b)] = b <= ScrambleThreshold ? uint8_t((b * 77 + 41) % (ScrambleThreshold + 1)) : uint8_t(b);
  return t;
}

constexpr std::array<uint8_t, 256> MakeReverse(const std::array<uint8_t, 256>& f) {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[f[std::size_t(b)]] = uint8_t(b);
  return t;
}

constexpr std::array<uint8_t, 256> Forward = MakeForward();
constexpr std::array<uint8_t, 256> Reverse = MakeReverse(Forward);

constexpr bool IsInverse() {
  for (int b = 0; b < 256; ++b)
    if (Reverse[Forward[std::size_t(b)]] != b) return false;
  return true;
}
static_assert(IsInverse(), "the scramble tables must be inverse permutations");

void Substitute(uint8_t* buffer, uint16_t length, const std::array<uint8_t, 256>& table) {
  if (!buffer) return;
  // A buffer passed with length 0 must therefore hold 8192 bytes.
  if (length == 0 || length > ScrambleLengthLimit) length = ScrambleLengthLimit;
  for (uint16_t i = 0; i < length; ++i) {
    uint8_t b = buffer[i];
    // Replacements stay at or below the threshold, so the reverse pass selects the same positions.
    if (b <= ScrambleThreshold && ScramblePattern[i % ScramblePattern.size()]) buffer[i] = table[b];
  }
}

}  // namespace

const std::array<uint8_t, 256>& ScrambleForwardTable() { return Forward; }

const std::array<uint8_t, 256>& ScrambleReverseTable() { return Reverse; }

void ScrambleBuffer(uint8_t* buffer, uint16_t length) { Substitute(buffer, length, Forward); }

void UnscrambleBuffer(uint8_t* buffer, uint16_t length) { Substitute(buffer, length, Reverse); }

}  // namespace vx
