#include "mainwindow/ui/accompaniment_install.h"

#include <filesystem>
#include <mutex>
#include <string>

#include "audio/base/audio_time.h"
#include "editing/drums/styles/drum_style_record.h"
#include "core/input_state.h"
#include <QApplication>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/instrument_presets.h"
#include "audioengine/soft_synth_schedule.h"
#include "audiowork/editing/audio_undo.h"
#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "core/text_helpers.h"
#include "audiowork/mixdown/track_export.h"
#include "core/dialog_globals.h"
#include "editing/generation/accomp_generation.h"
#include "editing/time_edits.h"
#include "editing/track_operations.h"
#include "editing/undo_history.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_plugwin.h"
#include "mixer/instrument_preset_loader.h"
#include "plugins/plugin_host.h"
#include "settings/song_file_settings.h"
#include "songfiles/accomp_song.h"
#include "songfiles/save_song.h"
#include "songfiles/ui/melody_soloist_dialog.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/tempo_map.h"
#include "transport/position_displays.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

bool (*g_otherWriters)(int, const std::string&) = nullptr;

// The preset file of a name the song keeps: the name itself below the
// presets folder, else the first preset there whose name without extension
// is the name (letter case ignored); "" when none.
std::string FindSongPreset(const std::string& name) {
  const std::string folder = DXSettingsFolder();
  if (FileExistsFF(folder + name)) return folder + name;
  std::vector<std::string> files;
  if (!ListFilesInFolder(files, folder, "", true, "*.tgs")) return {};
  for (const std::string& f : files)
    if (UpperCaseAscii(StripExtension(std::filesystem::path(f).filename().string())) == UpperCaseAscii(name)) return f;
  return {};
}

// A high-quality sampler among the synth groups makes the reload slow: the
// title says so meanwhile.
bool SamplerSynthLoaded() {
  if (!DXPluginHostForm) return false;
  for (int group = 67; group <= 81; ++group) {
    std::string names[4];
    DXPluginHostForm->GetTrackPluginNames(names, group);
    if (UpperCaseAscii(names[0]).find("SAMPLETANK") != std::string::npos) return true;
  }
  return false;
}

// Silence of `beats` quarter notes at the song's start on the track and its
// stereo partner; the ticks it took, 0 when refused.
int32_t InsertLeadInSilence(int track, bool stereo, int32_t beats) {
  const double bpm = TempoHead && TempoHead->Tempo > 0 ? TempoHead->Tempo : 120.0;
  const double ms = beats * 60000.0 / bpm;
  if (!InsertAudioSilenceInTrack(0, true, false, ms, track)) return 0;
  const int32_t ticks = DialogThru - DialogFrom + 1;
  if (stereo && !InsertAudioSilenceInTrack(0, true, false, ms, track + kSongTrackCount)) return 0;
  return ticks;
}

// The time before tick `cut` taken out of the track and its stereo partner
// (an audio track's later audio moves in; a MIDI track keeps its times).
bool DeleteTimeBefore(int track, bool stereo, int32_t cut) {
  double ms;
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    ms = TicksToMsFloat(cut) - TicksToMsFloat(0);
  }
  if (!DeleteTimeSectionQuiet(0, true, false, ms, false, true, track)) return false;
  return !stereo || DeleteTimeSectionQuiet(0, true, false, ms, false, true, track + kSongTrackCount);
}

}  // namespace

bool ExportAccompSongAudioTrack(int track, const std::string& base) {
  const TGenerationReport& report = AccompGen.LastGenerationReport;
  if (track < 1 || track > 48 || report.SectionBars.empty() || !Song.TrackVars) return false;
  const bool midi = Song.TrackVars->TrackType[track] == 1;
  const bool stereo = Song.TrackVars->TrackType[track] == 3;
  if (Song.TrackVars->EventCount[track] <= 0 && !(stereo && Song.TrackVars->EventCount[track + 48] > 0)) return false;
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  const int32_t leadIn = 8 * ppq;  // the song file's two four-beat bars
  const int32_t chorusBar = std::max<int32_t>(1, SongGenerationSettings.ChorusBeginBar());
  // Each part's span (its chorus to its last bar) before the alignment moves it.
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (const auto& [first, last] : report.SectionBars) spans.emplace_back(MeasureToTick(first), MeasureToTick(last + 1) - 1);
  const uint8_t undoHead = UndoVars.UndoHistory ? UndoVars.UndoHistory->Head : 0;
  // The chorus moves to the song file's bar 3: silence before a chorus that
  // begins sooner; the time before a later one is cut and the lead-in put there.
  int32_t shift = 0;
  bool aligned = true;
  if (chorusBar < 3) {
    shift = InsertLeadInSilence(track, stereo, 4 * (3 - chorusBar));
    aligned = shift > 0;
  } else if (chorusBar > 3) {
    const int32_t cut = MeasureToTick(chorusBar);
    const int32_t added = DeleteTimeBefore(track, stereo, cut) ? InsertLeadInSilence(track, stereo, 8) : 0;
    aligned = added > 0;
    shift = midi ? added : added - cut;
  }
  bool written = false;
  if (aligned) {
    if (spans.size() > 1) ShowImportantFlashMessage(7000, PS(5979));
    const int32_t keptTrack = Song.TrackVars->CurrentTrack, keptFrom = FromValue, keptThru = ThruValue;
    Song.TrackVars->CurrentTrack = track;
    const int32_t songEnd = std::max(Song.TimeVars ? Song.TimeVars->EndTick : 0, GetAudioEndTick());
    for (size_t p = 0; p < spans.size(); ++p) {
      FromValue = std::max(0, spans[p].first + shift - leadIn);
      ThruValue = spans[p].second + shift;
      if (p + 1 == spans.size()) ThruValue = std::max(ThruValue, songEnd);
      const std::string name = spans.size() == 1 ? base + ".WAV" : base + " " + std::to_string(p + 1) + ".WAV";
      written |= midi ? RenderMidiTrackToWave(name, true) : ExportAudioTrack(name, true, true, false, true);
    }
    Song.TrackVars->CurrentTrack = keptTrack;
    FromValue = keptFrom;
    ThruValue = keptThru;
  }
  // The alignment was for the files only: the song gets its time back, and
  // nothing of it is left to redo.
  if (TUndoHistory* h = UndoVars.UndoHistory) {
    while (h->Head > undoHead)
      if (!h->GetUndo()) break;
    h->DiscardRedoLevels();
    h->UpdateUndoMenus();
  }
  return written;
}

// Save As in the accompaniment program's song format: the melody and soloist
// tracks are chosen first; then the accompaniment program writes the song
// file from a song-file generation request (one per section, the later ones
// named with their section number).
bool SaveOtherTypeWithAccompaniment(int type, const std::string& target) {
  if (type != kSaveTypeAccomp) return g_otherWriters ? g_otherWriters(type, target) : false;
  if (!RunMelodySoloistSetup()) return false;
  TGenerationOptions& o = AccompGen.GenerationOptions;
  const TGenerationOptions saved = o;
  const size_t dot = target.rfind('.');
  const size_t slash = target.find_last_of('/');
  const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? target.substr(0, dot) : target;
  o.DestinationSongFileBase = base;
  o.KXMMelodyTrack = MelodySoloistDialogVars.MelodyTrackChoice;
  o.KXMSoloistTrack = MelodySoloistDialogVars.SoloistTrackChoice;
  o.PartialSongFile = false;
  RunAccompGeneration(-1, -1, 0, 5);
  const bool made = AccompGen.LastGenerationReport.Completed && !AccompGen.LastGenerationReport.FileSavedText.empty();
  o = saved;
  // The accompaniment song file keeps no audio: recorded audio needs a .SEQ too.
  if (AccompGen.LastGenerationReport.Completed && AnyAudioTrackHasData()) ShowFlashMessage(7000, PS(5486));
  if (made && AccompGen.LastGenerationReport.FileSavedText != target) {
    // The accompaniment program writes the song beside the target it was
    // given: a file it names anywhere else is never moved.
    const std::string& reported = AccompGen.LastGenerationReport.FileSavedText;
    if (!PathIsInsideFolder(reported, FolderOfPath(target).empty() ? "./" : FolderOfPath(target)) ||
        FileNameOnly(reported).rfind(FileNameNoExt(target), 0) != 0) {
      ShowFlashMessage(7000, reported + ": not the song file asked for; " + target + " is not written");
      return false;
    }
    // A song of several sections makes one file per section, the later ones
    // named with their section number: the first one is the song file asked
    // for, and the last one reported keeps its own name.
    std::string first = reported;
    const size_t rdot = reported.rfind('.');
    if (AccompGen.LastGenerationReport.Sections > 1 && rdot != std::string::npos) first = base + reported.substr(rdot);
    std::error_code ec;
    if (first != target) std::filesystem::rename(first, target, ec);
    if (ec) {
      ShowFlashMessage(7000, target + " could not be written: " + ec.message());
      return false;
    }
  }
  if (made) ExportAccompSongAudioTrack(MelodySoloistDialogVars.AudioTrackChoice, base);
  return made;
}

void PassNonAccompanimentSaveTypesTo(bool (*next)(int type, const std::string& target)) { g_otherWriters = next; }

void LoadSongInstrumentPresets() {
  if (!SongLoadBuffer) return;
  const bool slow = SamplerSynthLoaded();
  if (slow) ShowProgressInTitle(PS(5623).c_str());
  for (int part = 1; part <= 7; ++part) {
    const std::string& name = SongLoadBuffer->PresetNames[static_cast<size_t>(part - 1)];
    const int track = TrackNamedForAccompPart(part);
    if (name.empty() || track < 1) continue;
    const std::string preset = FindSongPreset(name);
    if (preset.empty()) {
      ShowFlashMessage(10000, name + PS(32810) + TrackNames[track]);
      continue;
    }
    LoadInstrumentPresetToSynth(track, preset);
  }
  if (slow) ShowProgressInTitle(nullptr);
}

namespace {

// The instrument groups back to their defaults, with the song's own presets
// when asked; the title says so while a heavy sampler is unloaded.
void ResetInstrumentPlugins(bool songPresets) {
  const bool slow = SamplerSynthLoaded();
  if (slow) ShowProgressInTitle(PS(5623).c_str());
  if (ResetPluginHostToDefault) ResetPluginHostToDefault();
  // The presets the song itself names come back into their synths. The load
  // recorded them per track (an accompaniment song's part presets among
  // them), so names without a preset are not reported a second time.
  if (songPresets) LoadSongTrackPresets();
  if (slow) ShowProgressInTitle(nullptr);
  ShowMixerEffectsState();
}

}  // namespace

void ResetInstrumentPluginsAfterLoad() {
  // A song that brought its own plug-in set-up keeps it; a file that was not
  // read left the song in memory, and its plug-ins, as they were.
  if (!LastLoadSucceeded || SongFileVars.SongFileSettings.PluginStateLoaded) return;
  ResetInstrumentPlugins(true);
}

void ResetInstrumentPluginsAfterNewSong() {
  if (!SongFileVars.SongFileSettings.PluginStateLoaded) ResetInstrumentPlugins(false);
}

bool LoadAccompanimentSongWithParts(const std::string& name, void (*clearSong)()) {
  if (!LoadAccompanimentSong(name, true, 0, clearSong)) return false;
  AccompGen.GenerationOptions.LoadedFromAccompSong = true;
  // The audio drum style the song carries serves its drum runs.
  TakeCarriedDrumStyle(SongLoadBuffer ? SongLoadBuffer->DrumSettings : std::vector<uint8_t>(), name);
  LoadSongInstrumentPresets();
  // Its audio parts come in on their Vivopart tracks.
  ImportAccompSongAudioParts(name, [](int track) { return InsertBlankTrack(track, false); });
  return true;
}

void InstallAccompaniment() {
  GeneratorBridgeHooks.EnableMainWindow = [](bool enable) {
    TMainForm* f = MainForm();
    if (!f) return;
    f->setEnabled(enable);
    if (enable) f->activateWindow();
  };
  GeneratorBridgeHooks.MainWindowClosing = [] { return MainWin.ClosingDown; };
  GeneratorBridgeHooks.ForceForegroundWindow = [] {
    TMainForm* f = MainForm();
    if (!f || QApplication::activeWindow() == f) return false;
    f->raise();
    f->activateWindow();
    return true;
  };
  CursorBusy = [] { return GenBridge.GenerationBusy; };
}

}  // namespace vx
