/*
 * Keeps a note's forced accidental in two ScoreBits flags and leaves the other flags untouched.
 */
#include "core/score_bits.h"

namespace vx {

namespace {
constexpr uint32_t kAccidentalHigh = 1u << 3;
constexpr uint32_t kAccidentalLow = 1u << 4;
}  // namespace

uint8_t GetForcedAccidental(const EvRec* e) {
  if (!e) return 0;
  return static_cast<uint8_t>(((e->ScoreBits & kAccidentalHigh) ? 2 : 0) + ((e->ScoreBits & kAccidentalLow) ? 1 : 0));
}

void SetForcedAccidental(EvPntr e, uint8_t value) {
  if (!e) return;
  // Both bits are cleared first, so changing 3 to 1 drops bit 3; only the two lowest bits of value
  // count.
  e->ScoreBits &= ~(kAccidentalHigh | kAccidentalLow);
  if (value & 2) e->ScoreBits |= kAccidentalHigh;
  if (value & 1) e->ScoreBits |= kAccidentalLow;
}

}  // namespace vx
