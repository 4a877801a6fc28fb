#pragma once
// The options of the range transforms of the Edit and Track menus. Each keeps
// the last confirmed entries of its dialog for as long as the program runs;
// none is written to a file.
#include <cstdint>

namespace vx {

// Quantize.
extern bool QuantizeUseDataFilter;   // false
extern bool QuantizeStartTimes;      // true
extern bool QuantizeDurations;       // false
extern int8_t QuantizePercentage;    // 1..100, 100
extern uint16_t QuantizeResolution;  // grid index 0..9, 6 (sixteenth)

// Pitch Transpose, Change Velocities, Velocity Dynamics, Randomize.
extern int8_t TransposeValue;  // -127..127, 0
extern bool TransposeUseDataFilter;
extern uint8_t ChangeVelPercentage;  // 1..200, 120
extern bool ChangeVelUseDataFilter;
extern bool ChangeVelNormalize;
extern uint8_t VelDynamicsPercentage;  // 0..200, 100
extern bool VelDynamicsUseDataFilter;
extern bool RandomizeInTicks;  // true: "Ticks", false: "MS"
extern bool RandomizeUseDataFilter;
extern int32_t RandomizeMinOffset;       // -120..0, -3
extern int32_t RandomizeMaxOffset;       // 0..120, 3
extern uint8_t RandomizeVelPercentage;  // 0..100, 0
extern uint8_t RandomizeDurPercentage;  // 0..100, 0

// Rechannel and Extract Channels to Tracks.
extern int32_t RechannelOldLow, RechannelOldHigh;  // 1..16: 1, 16
extern int32_t RechannelNewLow, RechannelNewHigh;  // 1..16: 1, 1
extern bool RechannelUseDataFilter;
extern bool ExtractUseDataFilter;
extern bool ExtractUseChannelTable;
extern uint8_t ExtractChannelTable[16];  // destination track 1..48 of channels 1..16

// Length, Fill, Eliminate Note Overlap.
extern bool LengthUseDataFilter, LengthStartTimes, LengthDurations;  // false, true, true
extern double LengthPercentage;                                      // 50.0
extern int32_t FillStartValue, FillEndValue;  // 0, 127 (pitch bend -8192..8191)
extern uint8_t FillController;                // 0..127
extern uint8_t FillType;                      // 0 controller, 1 pitch bend, 2 channel aftertouch
extern uint8_t FillChannel;                   // 1..16
extern uint8_t FillStatus;                    // 0xB0, 0xE0 or 0xD0
extern bool OverlapUseDataFilter;
extern bool OverlapSameNote, OverlapSameChannel;  // true, true
extern uint8_t OverlapTicks;                      // 1..15, 1
extern bool OverlapRemoveDuplicates;

// Every option back at its start value (start-up and tests).
void ResetTransformOptions();

}  // namespace vx
