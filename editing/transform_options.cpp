/*
 * Holds the one shared set of transform options and gives it its start values. The constructor of
 * startValues calls ResetTransformOptions during static initialisation. A later call overwrites
 * whatever has been stored in the options since.
 */
#include "editing/transform_options.h"
#include "platform/static_init.h"

namespace vx {

// Starts as zeros and false without running code, so the storage is ready before the constructor
// below writes to it.
VX_CONSTINIT TTransformOptions TransformOpts;
namespace {
struct TStartValues {
  TStartValues() { ResetTransformOptions(); }
} startValues;
}  // namespace

void ResetTransformOptions() {
  TransformOpts.QuantizeUseDataFilter = false;
  TransformOpts.QuantizeStartTimes = true;
  TransformOpts.QuantizeDurations = false;
  TransformOpts.QuantizePercentage = 100;
  TransformOpts.QuantizeResolution = 6;
  TransformOpts.TransposeValue = 0;
  TransformOpts.TransposeUseDataFilter = false;
  TransformOpts.ChangeVelPercentage = 120;
  TransformOpts.ChangeVelUseDataFilter = false;
  TransformOpts.ChangeVelNormalize = false;
  TransformOpts.VelDynamicsPercentage = 100;
  TransformOpts.VelDynamicsUseDataFilter = false;
  TransformOpts.RandomizeInTicks = true;
  TransformOpts.RandomizeUseDataFilter = false;
  TransformOpts.RandomizeMinOffset = -3;
  TransformOpts.RandomizeMaxOffset = 3;
  TransformOpts.RandomizeVelPercentage = 0;
  TransformOpts.RandomizeDurPercentage = 0;
  TransformOpts.RechannelOldLow = 1;
  TransformOpts.RechannelOldHigh = 16;
  TransformOpts.RechannelNewLow = 1;
  TransformOpts.RechannelNewHigh = 1;
  TransformOpts.RechannelUseDataFilter = false;
  TransformOpts.ExtractUseDataFilter = false;
  TransformOpts.ExtractUseChannelTable = false;
  // Channels 1..16 start on tracks 1..16: index 0 holds 1 and index 15 holds 16.
  for (int i = 0; i < 16; ++i) TransformOpts.ExtractChannelTable[i] = static_cast<uint8_t>(i + 1);
  TransformOpts.LengthUseDataFilter = false;
  TransformOpts.LengthStartTimes = true;
  TransformOpts.LengthDurations = true;
  TransformOpts.LengthPercentage = 50.0;
  TransformOpts.FillStartValue = 0;
  TransformOpts.FillEndValue = 127;
  TransformOpts.FillController = 0;
  TransformOpts.FillType = 0;
  TransformOpts.FillChannel = 1;
  // Has to agree with FillType: 0xB0 is the MIDI controller status, which belongs to type 0.
  TransformOpts.FillStatus = 0xB0;
  TransformOpts.OverlapUseDataFilter = false;
  TransformOpts.OverlapSameNote = true;
  TransformOpts.OverlapSameChannel = true;
  TransformOpts.OverlapTicks = 1;
  TransformOpts.OverlapRemoveDuplicates = false;
}

}  // namespace vx
