#include "mainwindow/reset_song.h"

#include <cstdio>

#include "accompaniment/accomp_tracks.h"
#include "audioengine/soft_synth_schedule.h"
#include "core/dialog_globals.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "editing/clipboard_options.h"
#include "editing/generation/accomp_generation.h"
#include "editing/song_range_edits.h"
#include "settings/main_options.h"
#include "settings/song_file_settings.h"
#include "song/bar_changes.h"
#include "song/event_list.h"
#include "song/live_sections.h"
#include "song/marker_list.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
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

TResetSongHooks ResetSongHooks;

void ResetSongData() {
  // Audio on the clipboard is the old song's regions: every clipboard goes.
  const bool clipboardsEmptied = ClipboardHoldsAudioEvents();
  if (clipboardsEmptied) EmptyWholeSongClipboard();
  ResetSongTexts();
  ClearSongChordArrays();
  ClearBarChanges();
  ClearLiveWindowSections();
  ClearSongPartPatches();
  AccompGen.GenerationOptions.LoadedFromAccompSong = false;
  // The audio drum style is the old song's choice, saved with it.
  SongFileVars.SongFileSettings.AudioDrumStyleName.clear();

  const uint8_t type = DefaultTrackType();
  for (int t = 1; t <= kTrackSlotCount; ++t) {
    Song.TrackEventHeads[t] = Song.TrackEventTails[t] = Song.TrackEventCursors[t] = nullptr;
    ResetTrackSettings(t);
    if (Song.TrackVars) {
      Song.TrackVars->EventCount[t] = 0;
      Song.TrackVars->Selected[t] = false;
      Song.TrackVars->Solo[t] = false;
      Song.TrackVars->TrackType[t] = type;
    }
    Song.MixerTable.ExpressionOrAux4Send[t] = (Song.TrackVars && Song.TrackVars->TrackType[t] == 1) ? 127 : 0;
    Song.MixerTable.Pan[t] = 64;
  }
  // The old song's volumes, pans and sends do not carry over.
  ResetMixerTableDefaults();

  if (Song.TimeVars) {
    Song.TimeVars->EndTick = 0;
    Song.TimeVars->AudioEndTick = 0;
    Song.TimeVars->CurrentTick.store(0);
    Song.TimeVars->PunchIn = 0;
    Song.TimeVars->PunchOut = 0;
  }
  if (Song.MeterVars) {
    Song.MeterVars->Numerator = 4;
    Song.MeterVars->Denominator = 4;
  }
  SongKeySig = 0;
  TotalEventCount = 0;
  FromValue = 0;
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  const int32_t num = Song.MeterVars && Song.MeterVars->Numerator > 0 ? Song.MeterVars->Numerator : 4;
  ThruValue = ppq * num * 999;
  PushRecentFromThru();
  if (Song.TrackVars) {
    Song.TrackVars->UsedTrackCount = 0;
    Song.TrackVars->LastUsedTrack = 0;
    Song.TrackVars->CurrentTrack = 1;
  }
  if (Song.Switches) Song.Switches->PunchOn.store(false);
  MarkerList.Count = 0;
  ClearTrackPresetNames();
  // The click track belongs to the song that named it.
  ClickTrack = 0;
  Song.SongModified = false;

  for (int b = 1; b <= kSysexBankCount; ++b) {
    ResetSysexBank(SongFileVars.SysexBanks[b]);
    std::remove(SysexBankFileName(b).c_str());
  }
  // The song's plug-ins go; the default synths stay.
  if (ResetPluginHostToDefault) ResetPluginHostToDefault();
  if (ResetSongHooks.SongReset) ResetSongHooks.SongReset(clipboardsEmptied);
}

}  // namespace vx
