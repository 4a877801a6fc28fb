/*
 * Offers sampler presets for a track in the shared list chooser and hands the pick to the track's
 * synth. The chooser's contents live in the global ListChoice, so ChooseInstrumentPreset fills it,
 * runs it, reads the pick and then empties it.
 */
#include "views/tracks/ui/instrument_preset_choice.h"

#include "accompaniment/instrument_presets.h"
#include "accompaniment/list_chooser.h"
#include "accompaniment/ui/list_chooser_dialog.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "mixer/instrument_preset_loader.h"
#include "song/shared_globals.h"
#include "song/track_presets.h"
#include "transport/transport.h"

namespace vx {

bool ChooseInstrumentPreset(int track, std::string& preset, QWidget* owner) {
  preset.clear();
  CheckOrreryInstall();
  // A track outside 1..48 gets an empty name instead of an index past the table.
  FillInstrumentPresetChooser(track >= 1 && track <= 48 ? TrackNames[track] : std::string());
  const bool ok = RunListChooser(owner);
  if (ok) {
    preset = ChosenInstrumentPreset();
    if (!preset.empty()) CheckOrreryIfNeeded(preset);
  }
  // Must follow the reading of the choice; a cancelled run is emptied too.
  ListChoice.ChooserCaption.clear();
  ListChoice.ChooserShowFolder = 0;
  ListChoice.ChooserItems.clear();
  ListChoice.ChooserMemos.clear();
  ListChoice.ChooserFiles.clear();
  return ok;
}

void SelectOrreryPatchForTrack(int track, QWidget* owner) {
  if (track < 1 || track > 48) return;
  std::string preset;
  if (!ChooseInstrumentPreset(track, preset, owner)) return;
  // No synth is swapped under the running transport.
  if (Song.Switches && Song.Switches->ClockRunning.load()) StopPlayback(true);
  LoadInstrumentPresetToSynth(track, preset);
}

std::string OrreryPatchItemCaption(int track) { return PS(5746) + "[" + TrackPresetName(track) + "]"; }

}  // namespace vx
