#include "mainwindow/reset_song.h"

#include <cstdio>

#include "accompaniment/accomp_tracks.h"
#include "audioengine/soft_synth_schedule.h"
#include "core/dialog_globals.h"
#include "core/event_list.h"
#include "core/note_names.h"
#include "core/shared_globals.h"
#include "core/song_texts.h"
#include "settings/main_options.h"
#include "settings/song_file_settings.h"
#include "song/bar_changes.h"
#include "song/live_sections.h"
#include "song/marker_list.h"
#include "song/mixer_table.h"
#include "song/song_chords.h"
#include "song/track_presets.h"
#include "song/track_settings.h"

namespace vx {

namespace {

uint8_t DefaultTrackType() {
  uint8_t t = MainOptions.GetByte(MainOpt::InitialTrackType);
  // 3 means "leave the tracks as they are": a new song's tracks are MIDI then.
  return (t == 1 || t == 2) ? t : 1;
}

}  // namespace

void ResetSongData() {
  ResetSongTexts();
  ClearSongChordArrays();
  ClearBarChanges();
  ClearLiveWindowSections();
  ClearSongPartPatches();

  const uint8_t type = DefaultTrackType();
  for (int t = 1; t <= kTrackSlotCount; ++t) {
    TrackEventHeads[t] = TrackEventTails[t] = TrackEventCursors[t] = nullptr;
    if (TrackVars) {
      TrackVars->PlayState[t] = 1;
      TrackVars->Channel[t] = 0;
      TrackVars->Port[t] = 1;
      TrackVars->Patch[t] = -1;
      TrackVars->BankMSB[t] = 255;
      TrackVars->BankLSB[t] = 255;
      TrackVars->Transpose[t] = 0;
      TrackVars->VelocityOffset[t] = 0;
      TrackVars->LoopCount[t] = 0;
      TrackVars->EventCount[t] = 0;
      TrackVars->Selected[t] = false;
      TrackVars->Solo[t] = false;
      TrackVars->TrackType[t] = type;
    }
    TrackNames[t].clear();
    if (t <= kSongTrackCount) TrackWrittenTranspose[t] = 0;
    MixerTable.ExpressionOrAux4Send[t] = (TrackVars && TrackVars->TrackType[t] == 1) ? 127 : 0;
    MixerTable.Pan[t] = 64;
  }
  // The old song's volumes, pans and sends do not carry over.
  ResetMixerTableDefaults();

  if (TimeVars) {
    TimeVars->EndTick = 0;
    TimeVars->CurrentTick.store(0);
    TimeVars->PunchIn = 0;
    TimeVars->PunchOut = 0;
  }
  if (MeterVars) {
    MeterVars->Numerator = 4;
    MeterVars->Denominator = 4;
  }
  SongKeySig = 0;
  TotalEventCount = 0;
  FromValue = 0;
  const int32_t ppq = TempoVars && TempoVars->PPQ > 0 ? TempoVars->PPQ : 120;
  const int32_t num = MeterVars && MeterVars->Numerator > 0 ? MeterVars->Numerator : 4;
  ThruValue = ppq * num * 999;
  if (TrackVars) {
    TrackVars->UsedTrackCount = 0;
    TrackVars->LastUsedTrack = 0;
    TrackVars->CurrentTrack = 1;
  }
  if (Switches) Switches->PunchOn.store(false);
  MarkerList.Count = 0;
  ClearTrackPresetNames();
  SongModified = false;

  for (int b = 1; b <= kSysexBankCount; ++b) {
    ResetSysexBank(SysexBanks[b]);
    std::remove(SysexBankFileName(b).c_str());
  }
  // The song's plug-ins go; the default synths stay.
  if (ResetPluginHostToDefault) ResetPluginHostToDefault();
}

}  // namespace vx
