#include "song/mixer_table.h"

#include <cstring>

#include "core/shared_globals.h"

namespace vx {

TMixerTable MixerTable;
TPluginHostHooks PluginHostHooks;

void InitMixerTable() {
  std::memset(&MixerTable, 0, sizeof MixerTable);
  for (int w = 0; w < 4; ++w)
    for (int t = 0; t < 48; ++t) MixerTable.AuxSendBus[w][t] = uint8_t(w + 1);
  const int32_t noColour = -1;
  for (int t = 0; t < 48; ++t) {
    std::memcpy(&MixerTable.GeneratedTrackInfo[t][333], &noColour, 4);
    std::memcpy(&MixerTable.GeneratedTrackInfo[t][337], &noColour, 4);
  }
  ResetMixerTableDefaults();
}

void ResetMixerTableDefaults() {
  for (int s = 1; s <= 96; ++s) {
    MixerTable.Volume[s] = 100;
    MixerTable.Pan[s] = 64;
  }
  for (int t = 1; t <= 48; ++t) {
    MixerTable.ReverbOrAux1Send[t] = 40;
    MixerTable.ModulationOrAux3Send[t] = 0;
    MixerTable.ExpressionOrAux4Send[t] = TrackVars && TrackVars->TrackType[t] >= 2 ? 0 : 127;
    MixerTable.ChorusOrAux2Send[t] = 0;
  }
}

}  // namespace vx
