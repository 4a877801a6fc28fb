#include "editing/transform_options.h"

namespace vx {

bool QuantizeUseDataFilter, QuantizeStartTimes, QuantizeDurations;
int8_t QuantizePercentage;
uint16_t QuantizeResolution;

int8_t TransposeValue;
bool TransposeUseDataFilter;
uint8_t ChangeVelPercentage;
bool ChangeVelUseDataFilter, ChangeVelNormalize;
uint8_t VelDynamicsPercentage;
bool VelDynamicsUseDataFilter;
bool RandomizeInTicks, RandomizeUseDataFilter;
int32_t RandomizeMinOffset, RandomizeMaxOffset;
uint8_t RandomizeVelPercentage, RandomizeDurPercentage;

int32_t RechannelOldLow, RechannelOldHigh, RechannelNewLow, RechannelNewHigh;
bool RechannelUseDataFilter, ExtractUseDataFilter, ExtractUseChannelTable;
uint8_t ExtractChannelTable[16];

bool LengthUseDataFilter, LengthStartTimes, LengthDurations;
double LengthPercentage;
int32_t FillStartValue, FillEndValue;
uint8_t FillController, FillType, FillChannel, FillStatus;
bool OverlapUseDataFilter, OverlapSameNote, OverlapSameChannel;
uint8_t OverlapTicks;
bool OverlapRemoveDuplicates;

namespace {
struct TStartValues {
  TStartValues() { ResetTransformOptions(); }
} startValues;
}  // namespace

void ResetTransformOptions() {
  QuantizeUseDataFilter = false;
  QuantizeStartTimes = true;
  QuantizeDurations = false;
  QuantizePercentage = 100;
  QuantizeResolution = 6;
  TransposeValue = 0;
  TransposeUseDataFilter = false;
  ChangeVelPercentage = 120;
  ChangeVelUseDataFilter = false;
  ChangeVelNormalize = false;
  VelDynamicsPercentage = 100;
  VelDynamicsUseDataFilter = false;
  RandomizeInTicks = true;
  RandomizeUseDataFilter = false;
  RandomizeMinOffset = -3;
  RandomizeMaxOffset = 3;
  RandomizeVelPercentage = 0;
  RandomizeDurPercentage = 0;
  RechannelOldLow = 1;
  RechannelOldHigh = 16;
  RechannelNewLow = 1;
  RechannelNewHigh = 1;
  RechannelUseDataFilter = false;
  ExtractUseDataFilter = false;
  ExtractUseChannelTable = false;
  for (int i = 0; i < 16; ++i) ExtractChannelTable[i] = static_cast<uint8_t>(i + 1);
  LengthUseDataFilter = false;
  LengthStartTimes = true;
  LengthDurations = true;
  LengthPercentage = 50.0;
  FillStartValue = 0;
  FillEndValue = 127;
  FillController = 0;
  FillType = 0;
  FillChannel = 1;
  FillStatus = 0xB0;
  OverlapUseDataFilter = false;
  OverlapSameNote = true;
  OverlapSameChannel = true;
  OverlapTicks = 1;
  OverlapRemoveDuplicates = false;
}

}  // namespace vx
