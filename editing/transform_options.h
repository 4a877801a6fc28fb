#pragma once
// The options of the range transforms of the Edit and Track menus. Each keeps
// the last confirmed entries of its dialog for as long as the program runs;
// none is written to a file.
#include <cstdint>

namespace vx {

struct TTransformOptions {
  // Quantize.
  bool QuantizeUseDataFilter{};   // false
  bool QuantizeStartTimes{};      // true
  bool QuantizeDurations{};       // false
  int8_t QuantizePercentage{};    // 1..100, 100
  uint16_t QuantizeResolution{};  // grid index 0..9, 6 (sixteenth)

  // Pitch Transpose, Change Velocities, Velocity Dynamics, Randomize.
  int8_t TransposeValue{};  // -127..127, 0
  bool TransposeUseDataFilter{};
  uint8_t ChangeVelPercentage{};  // 1..200, 120
  bool ChangeVelUseDataFilter{};
  bool ChangeVelNormalize{};
  uint8_t VelDynamicsPercentage{};  // 0..200, 100
  bool VelDynamicsUseDataFilter{};
  bool RandomizeInTicks{};  // true: "Ticks", false: "MS"
  bool RandomizeUseDataFilter{};
  int32_t RandomizeMinOffset{};       // -120..0, -3
  int32_t RandomizeMaxOffset{};       // 0..120, 3
  uint8_t RandomizeVelPercentage{};  // 0..100, 0
  uint8_t RandomizeDurPercentage{};  // 0..100, 0

  // Rechannel and Extract Channels to Tracks.
  int32_t RechannelOldLow{}, RechannelOldHigh{};  // 1..16: 1, 16
  int32_t RechannelNewLow{}, RechannelNewHigh{};  // 1..16: 1, 1
  bool RechannelUseDataFilter{};
  bool ExtractUseDataFilter{};
  bool ExtractUseChannelTable{};
  uint8_t ExtractChannelTable[16]{};  // destination track 1..48 of channels 1..16

  // Length, Fill, Eliminate Note Overlap.
  bool LengthUseDataFilter{}, LengthStartTimes{}, LengthDurations{};  // false, true, true
  double LengthPercentage{};                                      // 50.0
  int32_t FillStartValue{}, FillEndValue{};  // 0, 127 (pitch bend -8192..8191)
  uint8_t FillController{};                // 0..127
  uint8_t FillType{};                      // 0 controller, 1 pitch bend, 2 channel aftertouch
  uint8_t FillChannel{};                   // 1..16
  uint8_t FillStatus{};                    // 0xB0, 0xE0 or 0xD0
  bool OverlapUseDataFilter{};
  bool OverlapSameNote{}, OverlapSameChannel{};  // true, true
  uint8_t OverlapTicks{};                      // 1..15, 1
  bool OverlapRemoveDuplicates{};
};
extern TTransformOptions TransformOpts;

// Every option back at its start value (start-up and tests).
void ResetTransformOptions();

}  // namespace vx
