/*
 * Changes the metronome settings held in shared records and copies them into the options.
 * ApplyMetronomePreset writes MetroRec2 and StoreMetronomePermanent reads that same record, so a
 * preset applied before the store is part of what gets copied.
 */
#include "settings/metronome_settings.h"

#include "settings/config_file.h"
#include "settings/main_options.h"
#include "song/shared_globals.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TMetronomeSettingsVars MetronomeSettingsVars;
namespace {

struct TPresetRow {
  uint8_t Notes[4];
  uint8_t Velocities[4];
};

// Rows stand in the order of TMetronomePreset, whose value is the index; a new enumerator needs
// its row at the same place.
constexpr TPresetRow kPresets[] = {
    {{42, 42, 42, 42}, {127, 107, 107, 107}},  // regular
    {{0, 42, 0, 42}, {0, 107, 0, 107}},        // jazz
    {{42, 42, 42, 42}, {127, 127, 127, 127}},  // all beats the same
    {{42, 0, 42, 0}, {127, 0, 107, 0}},        // 1 and 3
};

}  // namespace

void ApplyMetronomePreset(TMetronomePreset preset) {
  if (!MetroRec2) return;
  const TPresetRow& row = kPresets[static_cast<int>(preset)];
  for (int b = 1; b <= 4; ++b) {
    // The beat arrays are used from index 1, the preset rows from 0.
    MetroRec2->BeatNote[b] = row.Notes[b - 1];
    MetroRec2->BeatVelocity[b] = row.Velocities[b - 1];
  }
}

uint8_t MetronomeStatusWithChannel(uint8_t status, int channel) {
  // Channels are stored from 0: status 0x90 with channel 10 gives 0x99. The mask keeps a channel
  // outside 1..16 from touching the high nibble.
  return static_cast<uint8_t>((status & 0xF0) | ((channel - 1) & 0x0F));
}

void StoreMetronomePermanent() {
  // Tested before the first write, so a missing record leaves MainOptions untouched rather than
  // half updated.
  if (!MetroRec || !MetroRec2 || !Song.Switches) return;
  const uint32_t m = MainOpt::SavedMetroRec;
  MainOptions.SetBool(m, MetroRec->OnRecord);
  MainOptions.SetBool(m + 1, MetroRec->OnPlay);
  MainOptions.SetByte(m + 2, MetroRec->Port);
  MainOptions.SetByte(m + 3, MetroRec->Status);
  MainOptions.SetByte(m + 4, MetroRec->Note);
  MainOptions.SetByte(m + 5, MetroRec->Velocity);
  MainOptions.SetByte(m + 6, MetroRec->Length);
  MainOptions.SetBool(MainOpt::SavedSilentCountIn, Song.Switches->SilentCountIn.load());
  MainOptions.SetBool(MainOpt::SavedAllowCountIn, Song.Switches->AllowCountIn.load());
  MainOptions.SetBool(MainOpt::SavedMetronomeOffAfterCountIn, Song.Switches->MetronomeOffAfterCountIn.load());
  MainOptions.SetByte(MainOpt::SavedCountInBars, ConfigVars.CountInBarCount);
  // Layout from m2: notes at 0..3, velocities at 4..7, the two pattern switches at 8 and 9, the
  // reserved bytes from 10 on.
  const uint32_t m2 = MainOpt::SavedMetroRec2;
  for (int i = 1; i <= 4; ++i) {
    MainOptions.SetByte(m2 + i - 1, MetroRec2->BeatNote[i]);
    MainOptions.SetByte(m2 + 4 + i - 1, MetroRec2->BeatVelocity[i]);
  }
  MainOptions.SetBool(m2 + 8, MetroRec2->RepeatPattern);
  MainOptions.SetBool(m2 + 9, MetroRec2->ThreeBeatPattern);
  for (uint32_t i = 0; i < sizeof MetroRec2->Reserved; ++i) MainOptions.SetByte(m2 + 10 + i, MetroRec2->Reserved[i]);
}

}  // namespace vx
