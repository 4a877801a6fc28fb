#pragma once
// The notation flags kept in EvRec.ScoreBits that the editors share.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

// Forced accidental of a note: 0 Auto, 1 Natural, 2 Flat, 3 Sharp (bit 3 x 2 + bit 4);
// no event reads as Auto and takes nothing.
uint8_t GetForcedAccidental(const EvRec* e);
void SetForcedAccidental(EvPntr e, uint8_t value);

}  // namespace vx
