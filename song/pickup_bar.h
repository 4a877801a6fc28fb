#pragma once
// A pickup bar: a song whose bars are numbered from 0 (a negative bar-number
// offset) and whose bar 1 is shorter than the bars of the meter that starts
// at bar 2. The pickup is a short first bar, not a meter of its own: the
// meter displays, notation and the style checks read the meter after it.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

bool SongStartsWithPickup();
// The meter a musician reads at a bar: a pickup shows the meter of the bars
// after it. Nil without a map.
const MeterRec* ShownMeterAtMeasure(int32_t measure);
// The meter record a chase found, as a musician reads it (the pickup's reads
// as the next one's).
const MeterRec* ShownMeter(const MeterRec* record);
// Whether a time signature stands at a bar: bar 1, and a bar where a meter
// record starts, except the bar after a pickup.
bool ShownMeterStartsAt(int32_t measure);
// The map made one meter for the whole song after a pickup of
// pickupNum/pickupDen kept as bar 1. False when memory is exhausted (the
// map is then one record of numerator/denominator).
bool ResetMeterMapAfterPickup(uint8_t pickupNum, uint8_t pickupDen, uint8_t numerator, uint8_t denominator);
// Ticks of the pickup bar; 0 when the song starts with a full bar.
int32_t PickupTicks();
// The bar whose meter an edit at `measure` changes: an edit at the pickup
// changes the meter after it, so the pickup stays a short bar.
uint16_t MeterEditMeasure(uint16_t measure);
// Thru after a load or a reset: the start of bar 1000 of the score's meter
// (ppq x its numerator x 999 ticks after the first full bar).
int32_t DefaultThruValue(int32_t ppq);

}  // namespace vx
