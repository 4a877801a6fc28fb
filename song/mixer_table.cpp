/*
 * Sets start values in a mixer table and exchanges or clears the entries of single tracks. The
 * level arrays are indexed from 1 and reach slot 96, while the aux buses and the generated-track
 * records are indexed from 0 and serve tracks 1..48, hence the t - 1 in their subscripts.
 * InitMixerTable and ResetMixerTableDefaults write to the song's own table; the other functions
 * work on the table they are given.
 */
#include "song/mixer_table.h"

#include <cstring>
#include <utility>

#include "song/shared_globals.h"

namespace vx {

TPluginHostHooks PluginHostHooks;

void InitMixerTable() {
  std::memset(&Song.MixerTable, 0, sizeof Song.MixerTable);
  for (int w = 0; w < 4; ++w)
    for (int t = 0; t < 48; ++t) Song.MixerTable.AuxSendBus[w][t] = uint8_t(w + 1);
  // The colour fields start at the odd byte offsets 333 and 337, so they are written with memcpy;
  // a direct int32_t store there could be misaligned. They need this step because the memset above
  // left them 0, not -1.
  const int32_t noColour = -1;
  for (int t = 0; t < 48; ++t) {
    std::memcpy(&Song.MixerTable.GeneratedTrackInfo[t][333], &noColour, 4);
    std::memcpy(&Song.MixerTable.GeneratedTrackInfo[t][337], &noColour, 4);
  }
  ResetMixerTableDefaults();
}

void ResetMixerTableDefaults() {
  for (int s = 1; s <= 96; ++s) {
    Song.MixerTable.Volume[s] = 100;
    Song.MixerTable.Pan[s] = 64;
  }
  for (int t = 1; t <= 48; ++t) {
    Song.MixerTable.ReverbOrAux1Send[t] = 40;
    Song.MixerTable.ModulationOrAux3Send[t] = 0;
    // Without TrackVars the track types are unknown and the send starts at 127, as for types 0 and
    // 1.
    Song.MixerTable.ExpressionOrAux4Send[t] = Song.TrackVars && Song.TrackVars->TrackType[t] >= 2 ? 0 : 127;
    Song.MixerTable.ChorusOrAux2Send[t] = 0;
  }
}

void ExchangeMixerTrackEntries(TMixerTable& table, int a, int b) {
  if (a < 1 || b < 1 || a > 96 || b > 96 || a == b) return;
  std::swap(table.Volume[a], table.Volume[b]);
  std::swap(table.Pan[a], table.Pan[b]);
  std::swap(table.ReverbOrAux1Send[a], table.ReverbOrAux1Send[b]);
  std::swap(table.ModulationOrAux3Send[a], table.ModulationOrAux3Send[b]);
  std::swap(table.ExpressionOrAux4Send[a], table.ExpressionOrAux4Send[b]);
  std::swap(table.ChorusOrAux2Send[a], table.ChorusOrAux2Send[b]);
  // Slots above 48 have no bus or generated-track entries. Exchanging 10 and 60 therefore swaps
  // the levels and stops here.
  if (a > 48 || b > 48) return;
  for (int w = 0; w < 4; ++w) std::swap(table.AuxSendBus[w][a - 1], table.AuxSendBus[w][b - 1]);
  std::swap(table.GeneratedMark[a], table.GeneratedMark[b]);
  std::swap(table.GeneratedTrackInfo[a - 1], table.GeneratedTrackInfo[b - 1]);
}

void ResetMixerTrackEntries(TMixerTable& table, int t, uint8_t trackType) {
  if (t < 1 || t > 96) return;
  table.Volume[t] = 100;
  table.Pan[t] = 64;
  table.ReverbOrAux1Send[t] = t <= 48 ? 40 : 0;
  table.ModulationOrAux3Send[t] = 0;
  table.ExpressionOrAux4Send[t] = trackType >= 2 ? 0 : 127;
  table.ChorusOrAux2Send[t] = 0;
  if (t > 48) return;
  for (int w = 0; w < 4; ++w) table.AuxSendBus[w][t - 1] = uint8_t(w + 1);
  table.GeneratedMark[t] = 0;
  std::memset(table.GeneratedTrackInfo[t - 1], 0, kGeneratedTrackInfoSize);
  const int32_t noColour = -1;
  std::memcpy(&table.GeneratedTrackInfo[t - 1][333], &noColour, 4);
  std::memcpy(&table.GeneratedTrackInfo[t - 1][337], &noColour, 4);
}

void ClearGeneratedTrackInfo(TMixerTable& table, int t) {
  if (t < 1 || t > 48) return;
  uint8_t* info = table.GeneratedTrackInfo[t - 1];
  // Bytes 9, 267 to 270 and 275 lie between the cleared ranges and keep their values; one memset
  // over the whole record would lose them.
  std::memset(info + 0, 0, 9);      // GenPartId, IsGenerated, GenSourceId
  info[10] = 0;                     // GenKind
  std::memset(info + 11, 0, 256);   // GenName
  std::memset(info + 271, 0, 4);    // GenTimeBase
  info[276] = 0;                    // GenBluesy
  std::memset(info + 277, 0, 56);   // GenFeel
  const int32_t noColour = -1;
  std::memcpy(info + 333, &noColour, 4);
  std::memcpy(info + 337, &noColour, 4);
  std::memset(info + 341, 0, 3);    // FreezeFromGeneration, GenDirectInput, GenSimple
}

// The reference leads into the given table, so writing through it changes that table.
TRangeArray<uint8_t, 1, 96>& MixerSendArray(TMixerTable& table, int n) {
  switch (n) {
    case 0: return table.ReverbOrAux1Send;
    case 1: return table.ChorusOrAux2Send;
    case 2: return table.ModulationOrAux3Send;
    default: return table.ExpressionOrAux4Send;
  }
}

}  // namespace vx
