// The hook census: the program's own install routine and start-up run as in
// main(), then every hook slot is looked at. A slot left empty must be on the
// list below with the later part of the program that fills it; the list
// shrinks as those parts land, and a slot filled by now must leave it.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "accompaniment/generate_menu_hooks.h"
#include "platform/beep.h"
#include "platform/plugins/vst_host.h"
#include "editing/drums/styles/style_audio_install.h"
#include "accompaniment/generated_audio_hooks.h"
#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/generator_pickers.h"
#include "accompaniment/ui/select_folders_dialog.h"
#include "audio/beatmap/beatmap_stretch.h"
#include "audioengine/live_level_hooks.h"
#include "audioengine/plugin_audio_hooks.h"
#include "audioengine/soft_synth_schedule.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/bar_markers.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/ui/audio_edit_hooks.h"
#include "audiowork/editing/ui/audio_edit_window.h"
#include "audiowork/editing/ui/multi_wave_player.h"
#include "audiowork/mixdown/mixdown.h"
#include "chords/chordscope_exchange.h"
#include "chords/ui/chords_view.h"
#include "chords/ui/chordscope_dialog.h"
#include "core/note_off_queue.h"
#include "core/ui_services.h"
#include "editing/audio_tools/audio_tool_run.h"
#include "editing/clipboard_options.h"
#include "editing/data_filter.h"
#include "editing/engine_suspension.h"
#include "editing/generation/accomp_generation.h"
#include "editing/generation/track_generation.h"
#include "editing/import/audio_import.h"
#include "editing/import/batch_convert.h"
#include "editing/import/generated_audio_track.h"
#include "editing/key_change.h"
#include "editing/refresh_after_edit.h"
#include "editing/song_range_edits.h"
#include "editing/undo_history.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/reset_song.h"
#include "mainwindow/recent_files.h"
#include "mainwindow/single_instance.h"
#include "mainwindow/song_refresh.h"
#include "mainwindow/ui/preferences_install.h"
#include "mainwindow/ui/window_launchers.h"
#include "mixer/mixer_buses.h"
#include "mixer/mixer_events.h"
#include "mixer/ui/mixer_strip_frame.h"
#include "mixer/ui/new_mixer_form.h"
#include "notation/musicxml/musicxml_export.h"
#include "notation/musicxml/musicxml_import.h"
#include "notation/windows/leadsheet/ui/lead_sheet_window.h"
#include "notation/engine/ui/transpose_menu.h"
#include "notation/windows/ui/staff_window.h"
#include "settings/driver_setup.h"
#include "settings/master_tuning.h"
#include "settings/settings_hooks.h"
#include "setup/ui/audio_device_dialogs.h"
#include "setup/ui/entry_dialog_hooks.h"
#include "setup/ui/preferences_dialog.h"
#include "song/event_payload.h"
#include "song/event_text_lines.h"
#include "song/mixer_table.h"
#include "song/resolution_change.h"
#include "song/smpte_time.h"
#include "song/track_notice.h"
#include "song/track_settings.h"
#include "songfiles/converter_client.h"
#include "songfiles/save_song.h"
#include "songfiles/small_files.h"
#include "songfiles/song_file_hooks.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "transport/position_displays.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "transport/transport_services.h"
#include "views/midi/bar_window_core.h"
#include "views/midi/midi_view_hooks.h"
#include "views/midi/ui/drum_grid_editor.h"
#include "views/midi/ui/event_list.h"
#include "views/midi/ui/piano_roll.h"
#include "views/performance/ui/big_clock_window.h"
#include "views/performance/ui/big_piano_window.h"
#include "views/performance/ui/guitar_view.h"
#include "views/performance/ui/jukebox_window.h"
#include "views/performance/ui/kar_form.h"
#include "views/performance/ui/lyrics_window.h"
#include "views/performance/ui/realtime_control.h"
#include "views/performance/ui/step_record_dialog.h"
#include "views/tracks/riff_source.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {
namespace {

// Slots the program leaves empty for now, each with the unbuilt window or part
// that will fill it. A test may fill one of them only as the stand-in of that
// owner, named here after "stand-in:" (scripts/check_census_slots.py).
const std::map<std::string, std::string>& AllowedEmpty() {
  // The list is built on the first call and kept for the rest of the run, so the test can ask for
  // it by reference as often as it likes. A key must match, letter for letter, the name that
  // HookCensus() gives the slot, such as "CloseSteps.RestoreWaveOutVolume". A key that differs in
  // one letter excuses nothing: the test reports it as an unknown name, and the slot it was meant
  // for is reported as empty. The text after the key is for the reader; the test checks just that
  // it is not blank.
  static const std::map<std::string, std::string> list = {
      {"SettingsHooks.RemotePartnerWindow", "the remote-control partner program (none registers one: WM_USER+262 is answered with 0); stand-in: tests/mixer/mixer_output_test.cpp, tests/settings/track_services_test.cpp, tests/mainwindow/ui/conductor_end_to_end_test.cpp, tests/mainwindow/ui/audio_edit_end_to_end_test.cpp"},
      {"CloseSteps.RestoreWaveOutVolume", "saving the system's output volume at start-up (not built: the program never changes it)"},
  };
  return list;
}

// Every hook slot of the program by name, and whether it is filled now.
std::map<std::string, bool> HookCensus() {
  // A map keeps the names sorted, so the lists in a failure message come out in the same order on
  // each run, whatever the order of the lines below. It also holds a name once. Entering a slot a
  // second time overwrites the first answer with the same one and does not raise the slot count
  // that the test prints.
  std::map<std::string, bool> census;
#undef SLOT  // Qt's own macro of that name
// The # operator turns both arguments into text and the compiler joins the neighbouring literals,
// so SLOT(CloseSteps, StopAudioEngine) writes the key "CloseSteps.StopAudioEngine". The unquoted
// arguments then form the real member access, so a slot that is renamed or removed stops the build
// here instead of dropping out of the census unseen. The hook itself is compared with null and not
// called, so a filled slot says nothing about what its function does.
#define SLOT(table, member) census[#table "." #member] = (table.member != nullptr)
  // The size check makes the compiler watch for new slots. The table holds nothing but pointers,
  // so its size is their number times one pointer: with 8-byte pointers, 3 slots make 24 bytes,
  // and a fourth makes 32 and stops the build. The check does not count the SLOT lines, so whoever
  // raises the number must add the line for the new slot in the same change. The checks for the
  // other tables work alike.
  static_assert(sizeof(TCopyWaitWindow) == 3 * sizeof(void*), "a slot of TCopyWaitWindow is missing here");
  SLOT(CopyWaitWindow, Open);
  SLOT(CopyWaitWindow, StopAsked);
  SLOT(CopyWaitWindow, Close);
  // The thirteen slots counted here are listed after the single one of AudioDialogHooks, whose own
  // check comes in between. The order of checks and SLOT lines has no effect on the result, since
  // each check stands alone and the map sorts the names.
  static_assert(sizeof(TUiServices) == 13 * sizeof(void*), "a slot of TUiServices is missing here");
  // A table with a single slot is checked as well, because the check is there for the second slot
  // that someone may add later.
  static_assert(sizeof(TAudioDialogHooks) == 1 * sizeof(void*), "a slot of TAudioDialogHooks is missing here");
  SLOT(AudioDialogHooks, ApplyAudioFormatChange);
  SLOT(UiServices, AskYesNo);
  SLOT(UiServices, AskYesNoCancel);
  SLOT(UiServices, ShowAlert);
  SLOT(UiServices, ShowImportantAlert);
  SLOT(UiServices, HideAlertIfDue);
  SLOT(UiServices, ErrorBox);
  SLOT(UiServices, OKBox);
  SLOT(UiServices, SetCursor);
  SLOT(UiServices, ProcessMessages);
  SLOT(UiServices, KeyIsDown);
  SLOT(UiServices, OpenProgramWait);
  SLOT(UiServices, ProgramWaitCancelled);
  SLOT(UiServices, CloseProgramWait);
  static_assert(sizeof(TFileCopyProgressHooks) == 3 * sizeof(void*),
                "a slot of TFileCopyProgressHooks is missing here");
  SLOT(FileCopyProgressHooks, Open);
  SLOT(FileCopyProgressHooks, Step);
  SLOT(FileCopyProgressHooks, Close);
  static_assert(sizeof(TBarMarkerHooks) == 2 * sizeof(void*), "a slot of TBarMarkerHooks is missing here");
  SLOT(BarMarkerHooks, DebugMode);
  SLOT(BarMarkerHooks, ChordSheetWindow);
  static_assert(sizeof(TVstHostUi) == 4 * sizeof(void*), "a slot of TVstHostUi is missing here");
  SLOT(VstHostUi, Message);
  SLOT(VstHostUi, FileDialog);
  SLOT(VstHostUi, MakeWindow);
  SLOT(VstHostUi, FreeWindow);
  static_assert(sizeof(TPluginHostHooks) == 10 * sizeof(void*), "a slot of TPluginHostHooks is missing here");
  SLOT(PluginHostHooks, GetAllTGGSettings);
  SLOT(PluginHostHooks, SetAllTGGSettings);
  SLOT(PluginHostHooks, ApplySongFormats);
  SLOT(PluginHostHooks, TrackPluginCount);
  SLOT(PluginHostHooks, AnySoftSynthLoaded);
  SLOT(PluginHostHooks, ExchangeTrackGroups);
  SLOT(PluginHostHooks, CopyTrackGroup);
  SLOT(PluginHostHooks, ClearTrackGroup);
  SLOT(PluginHostHooks, ExchangeTrackGroupsInBlock);
  SLOT(PluginHostHooks, GroupsChanged);
  // This hook is a free-standing pointer and not a member of a table, so SLOT cannot build its
  // name. It is entered by hand under its bare name, without a dot. The other free-standing hooks
  // further down are treated the same way, and a new one needs a line of its own here, as no table
  // size changes when it is added.
  census["ResetPluginHostToDefault"] = ResetPluginHostToDefault != nullptr;
  // This slot is not read directly: a function answers whether the hook is installed, and its
  // answer goes into the census as it is.
  census["MessageBeepHook"] = MessageBeepHookInstalled();
  // FreeSpace and IsNetworkFolder stay empty: the file system is asked.
  static_assert(sizeof(TStyleAudioInstallHooks) == 9 * sizeof(void*), "a slot of TStyleAudioInstallHooks is missing here");
  // Seven slots are entered although the size check counts nine. The other two are FreeSpace and
  // IsNetworkFolder, which are meant to stay empty: entered here, they would have to stand on the
  // allowed list for good, and that list is for slots that a later part will fill. They still
  // belong in the nine, or the size would not match.
  SLOT(StyleAudioInstallHooks, Decode);
  SLOT(StyleAudioInstallHooks, AskYesNo);
  SLOT(StyleAudioInstallHooks, Message);
  SLOT(StyleAudioInstallHooks, Flash);
  SLOT(StyleAudioInstallHooks, OpenProgress);
  SLOT(StyleAudioInstallHooks, StepProgress);
  SLOT(StyleAudioInstallHooks, CloseProgress);
  census["ConvertWaveFileToSongRate"] = ConvertWaveFileToSongRate != nullptr;
  static_assert(sizeof(TPluginAudioHooks) == 10 * sizeof(void*), "a slot of TPluginAudioHooks is missing here");
  SLOT(PluginAudioHooks, Transform);
  SLOT(PluginAudioHooks, SynthAuxSendGains);
  SLOT(PluginAudioHooks, TransformSplitStereo);
  SLOT(PluginAudioHooks, SetTrackInputNumChans);
  SLOT(PluginAudioHooks, TrackTrimGainMul);
  SLOT(PluginAudioHooks, UpdateVstTimeInfo);
  SLOT(PluginAudioHooks, StartStreaming);
  SLOT(PluginAudioHooks, StopStreaming);
  SLOT(PluginAudioHooks, SetInOutFormats);
  SLOT(PluginAudioHooks, PluginFaulted);
  static_assert(sizeof(TTracksLiveLevelHooks) == 3 * sizeof(void*), "a slot of TTracksLiveLevelHooks is missing here");
  SLOT(TracksLiveLevelHooks, Shown);
  SLOT(TracksLiveLevelHooks, SetPosition);
  SLOT(TracksLiveLevelHooks, AddAnAudioVULevel);
  static_assert(sizeof(TRiffHooks) == 4 * sizeof(void*), "a slot of TRiffHooks is missing here");
  SLOT(RiffHooks, ImportRiffChoice);
  SLOT(RiffHooks, FindVivosheetTrackForVivopart);
  SLOT(RiffHooks, GenerateRiffVivosheet);
  SLOT(RiffHooks, PressStopButton);
  static_assert(sizeof(TGeneratedAudioHooks) == 5 * sizeof(void*), "a slot of TGeneratedAudioHooks is missing here");
  SLOT(GeneratedAudioHooks, RenderGeneratedAudioPart);
  SLOT(GeneratedAudioHooks, GenerateAudioDrumTrack);
  SLOT(GeneratedAudioHooks, RegenerateVivobeats);
  SLOT(GeneratedAudioHooks, AnyDrumSectionPlanned);
  SLOT(GeneratedAudioHooks, AnyDrumSectionUnplanned);
  static_assert(sizeof(TGeneratedRenderHooks) == 5 * sizeof(void*), "a slot of TGeneratedRenderHooks is missing here");
  SLOT(GeneratedRenderHooks, OpenProgress);
  SLOT(GeneratedRenderHooks, StepProgress);
  SLOT(GeneratedRenderHooks, CloseProgress);
  SLOT(GeneratedRenderHooks, AskYesNo);
  // Several tables have a slot with this member name, among them GeneratorBridgeHooks,
  // MixdownHooks and AudioToolHooks. They are separate pointers, and filling one leaves the others
  // as they were. The table name in front keeps their keys apart; with the member name alone they
  // would overwrite each other in the map and an empty one could hide behind a filled one.
  SLOT(GeneratedRenderHooks, EnableMainWindow);
  census["BeatMapFlashMessage"] = BeatMapFlashMessage != nullptr;
  census["BeatMapDecodeCompressed"] = BeatMapDecodeCompressed != nullptr;
  census["ReadGenerationPrefs"] = ReadGenerationPrefs != nullptr;
  census["SendGeneratedTrackVolume"] = SendGeneratedTrackVolume != nullptr;
  static_assert(sizeof(TGenerationChoosers) == 8 * sizeof(void*), "a slot of TGenerationChoosers is missing here");
  SLOT(GenerationChoosers, GetMidiSoloistNumber);
  SLOT(GenerationChoosers, GetMidiMegalanesNumber);
  SLOT(GenerationChoosers, GetMidiHarmonyNumber);
  SLOT(GenerationChoosers, ConfirmHarmonyDestination);
  SLOT(GenerationChoosers, SoloistName);
  SLOT(GenerationChoosers, RunAudioTrackPicker);
  SLOT(GenerationChoosers, GetSelfpartOrLoopName);
  SLOT(GenerationChoosers, ShowSongSettings);
  static_assert(sizeof(TFavoriteStore) == 4 * sizeof(void*), "a slot of TFavoriteStore is missing here");
  SLOT(FavoriteStore, ReadNumbers);
  SLOT(FavoriteStore, WriteNumbers);
  SLOT(FavoriteStore, ReadNames);
  SLOT(FavoriteStore, WriteNames);
  static_assert(sizeof(TSoftSynthScheduleHooks) == 3 * sizeof(void*),
                "a slot of TSoftSynthScheduleHooks is missing here");
  SLOT(SoftSynthScheduleHooks, SendToSoftSynth);
  SLOT(SoftSynthScheduleHooks, SendToSoftSynthSorted);
  // TransportServices has a slot of the same name further down. Both are entered, because the
  // install routine has to set each of them for itself.
  SLOT(SoftSynthScheduleHooks, AssignGainNodes);
  static_assert(sizeof(TEngineEditHooks) == 3 * sizeof(void*), "a slot of TEngineEditHooks is missing here");
  SLOT(EngineEditHooks, WaitForEngineIdle);
  // PreferencesHooks and PickerHooks carry a StopPlayback of their own, and TPianoRoll has a
  // static one. An empty one among them is reported under its own table or class, which shows
  // where the assignment is absent.
  SLOT(EngineEditHooks, StopPlayback);
  SLOT(EngineEditHooks, AssignAllTrackPointers);
  static_assert(sizeof(TAudioUndoHooks) == 5 * sizeof(void*), "a slot of TAudioUndoHooks is missing here");
  SLOT(AudioUndoHooks, OpenUndoLevel);
  SLOT(AudioUndoHooks, StoreSlotList);
  SLOT(AudioUndoHooks, TakeBackFailedLevel);
  SLOT(AudioUndoHooks, SizeOfAudioUndoBuffers);
  SLOT(AudioUndoHooks, AttemptToClearOutThisMuchSpace);
  static_assert(sizeof(TUndoHooks) == 7 * sizeof(void*), "a slot of TUndoHooks is missing here");
  SLOT(UndoHooks, MaxUndoLevels);
  SLOT(UndoHooks, EventLevelUndo);
  SLOT(UndoHooks, SetUndoMenus);
  SLOT(UndoHooks, AudioEffectName);
  SLOT(UndoHooks, SaveRecoverySong);
  SLOT(UndoHooks, ClearGuitarStepping);
  SLOT(UndoHooks, SongRestored);
  // The seventeen slots of this table are entered in two groups: ten follow here, and seven come
  // after the MusicXML export hooks. When the number changes, look through both groups before
  // adding a line, since a slot entered twice gives no error.
  static_assert(sizeof(TLoadFileHooks) == 17 * sizeof(void*), "a slot of TLoadFileHooks is missing here");
  SLOT(LoadFileHooks, ImportMusicXml);
  // The accompaniment program.
  SLOT(LoadFileHooks, LoadAccompanimentSong);
  SLOT(LoadFileHooks, ShowKaraoke);
  SLOT(LoadFileHooks, CloseKaraoke);
  SLOT(LoadFileHooks, OpenVideo);
  SLOT(LoadFileHooks, OpenCompanionVideo);
  SLOT(LoadFileHooks, CloseVideo);
  SLOT(LoadFileHooks, ApplyWavSetDefinition);
  SLOT(LoadFileHooks, OpenLyricsWindowForSong);
  SLOT(LoadFileHooks, JukeboxToTop);
  static_assert(sizeof(TResetSongHooks) == 1 * sizeof(void*), "a slot of TResetSongHooks is missing here");
  SLOT(ResetSongHooks, SongReset);
  static_assert(sizeof(TGeneratorBridgeHooks) == 4 * sizeof(void*), "a slot of TGeneratorBridgeHooks is missing here");
  SLOT(GeneratorBridgeHooks, EnableMainWindow);
  SLOT(GeneratorBridgeHooks, MainWindowClosing);
  SLOT(GeneratorBridgeHooks, RestoreForeground);
  SLOT(GeneratorBridgeHooks, ForceForegroundWindow);
  static_assert(sizeof(TMusicXmlImportHooks) == 2 * sizeof(void*), "a slot of TMusicXmlImportHooks is missing here");
  SLOT(MusicXmlImportHooks, RunLoadXmlDialog);
  SLOT(MusicXmlImportHooks, ShowImportError);
  static_assert(sizeof(TMusicXmlExportHooks) == 2 * sizeof(void*), "a slot of TMusicXmlExportHooks is missing here");
  SLOT(MusicXmlExportHooks, RenderTrackForMusicXml);
  SLOT(MusicXmlExportHooks, RunSaveXmlDialog);
  // The second group of LoadFileHooks starts here. With the ten entered above, the seven from here
  // to InterpretChordsAfterLoad make up the seventeen of the size check.
  SLOT(LoadFileHooks, RefreshWindows);
  SLOT(LoadFileHooks, ResetTrackRows);
  SLOT(LoadFileHooks, ImportAudioFile);
  SLOT(LoadFileHooks, ImportCompanionWave);
  SLOT(LoadFileHooks, AudioFileReadable);
  SLOT(LoadFileHooks, ExtractVideoAudioToWav);
  // The chord interpreter after a song without chords.
  SLOT(LoadFileHooks, InterpretChordsAfterLoad);
  static_assert(sizeof(TAudioImportHooks) == 3 * sizeof(void*), "a slot of TAudioImportHooks is missing here");
  SLOT(AudioImportHooks, RunConverter);
  SLOT(AudioImportHooks, ShowImportDialog);
  SLOT(AudioImportHooks, AskTwoButtons);
  static_assert(sizeof(TBatchConvertHooks) == 1 * sizeof(void*), "a slot of TBatchConvertHooks is missing here");
  SLOT(BatchConvertHooks, MixdownSongToAudioFile);
  static_assert(sizeof(TMixdownHooks) == 11 * sizeof(void*), "a slot of TMixdownHooks is missing here");
  SLOT(MixdownHooks, AskSaveFileName);
  SLOT(MixdownHooks, AskOpenFileName);
  SLOT(MixdownHooks, OpenProgress);
  SLOT(MixdownHooks, UpdateProgress);
  SLOT(MixdownHooks, CloseProgress);
  SLOT(MixdownHooks, EnableMainWindow);
  SLOT(MixdownHooks, OpenMidiDevicesDialog);
  SLOT(MixdownHooks, EncodeWaveToWMA);
  SLOT(MixdownHooks, ConvertWaveToMP4);
  SLOT(MixdownHooks, SoftSynthEventsPending);
  SLOT(MixdownHooks, OpenAcidizeDialog);
  static_assert(sizeof(TConverterClientHooks) == 3 * sizeof(void*), "a slot of TConverterClientHooks is missing here");
  SLOT(ConverterClientHooks, RunInProcessConverter);
  SLOT(ConverterClientHooks, EnableApplication);
  SLOT(ConverterClientHooks, ShowMessage);
  census["ImportCtrlHeld"] = ImportCtrlHeld != nullptr;
  census["ChooseImportWaveFile"] = ChooseImportWaveFile != nullptr;
  static_assert(sizeof(TSongRefreshHooks) == 1 * sizeof(void*), "a slot of TSongRefreshHooks is missing here");
  SLOT(SongRefreshHooks, UpdateDisplays);
  static_assert(sizeof(TEditRefreshHooks) == 1 * sizeof(void*), "a slot of TEditRefreshHooks is missing here");
  SLOT(EditRefreshHooks, RefreshAfterEdit);
  // This table holds a vector of strings beside its eighteen pointers. The vector is data and not
  // a hook, so it is part of the size and gets no SLOT line. Its size is written as a sizeof
  // because it differs between standard libraries and build modes, where a fixed number would hold
  // for one of them and fail for another.
  static_assert(sizeof(TMainFormServices) == 18 * sizeof(void*) + sizeof(std::vector<std::string>), "a slot of TMainFormServices is missing here");
  // Handshake is a member that holds two pointers itself, and both count towards the eighteen. The
  // argument may contain a dot, because the macro pastes it after the table name as it stands: the
  // test reads MainFormServices.Handshake.Compatible, and the key has the same text.
  SLOT(MainFormServices, Handshake.Compatible);
  SLOT(MainFormServices, Handshake.Version);
  SLOT(MainFormServices, PassHandles);
  SLOT(MainFormServices, InitProgram);
  SLOT(MainFormServices, CheckCrashMarker);
  SLOT(MainFormServices, Shutdown);
  SLOT(MainFormServices, LoadPatchNames);
  SLOT(MainFormServices, ReadConfigFile);
  SLOT(MainFormServices, ReadIniSettings);
  SLOT(MainFormServices, StartIdleClock);
  SLOT(MainFormServices, SendControllerChanges);
  SLOT(MainFormServices, AssignTrackPointers);
  SLOT(MainFormServices, CacheThePatches);
  SLOT(MainFormServices, LoadAFile);
  SLOT(MainFormServices, LoadRecoverySong);
  SLOT(MainFormServices, DeleteTempAudioFiles);
  SLOT(MainFormServices, StartPlayback);
  SLOT(MainFormServices, Terminate);
  // Beside its six single slots this table has an array with one slot for each kind of edit
  // window. The constant is part of the sum, so a new window kind changes both sides together and
  // needs no edit here: with 4 kinds the table would be 10 pointers, with 5 it would be 11. The
  // single slots follow now; the array is entered by the loop after DriverSetupHooks.
  static_assert(sizeof(TChildWindowOps) == 6 * sizeof(void*) + kEditWindowKindCount * sizeof(void*), "a slot of TChildWindowOps is missing here");
  SLOT(ChildWindowOps, TracksUpdateLocation);
  SLOT(ChildWindowOps, ChordsUpdateLocation);
  SLOT(ChildWindowOps, MarkersUpdateLocation);
  SLOT(ChildWindowOps, BigClockUpdateTime);
  SLOT(ChildWindowOps, BigPianoRefresh);
  SLOT(ChildWindowOps, FocusMainWindow);
  static_assert(sizeof(TMidiViewHooks) == 6 * sizeof(void*), "a slot of TMidiViewHooks is missing here");
  SLOT(MidiViewHooks, SingleStrokeHotKeys);
  SLOT(MidiViewHooks, RunInsertMarkerDialog);
  SLOT(MidiViewHooks, RunMarkerOptionsDialog);
  SLOT(MidiViewHooks, MarkerWindowClosed);
  SLOT(MidiViewHooks, ChordSheetHandle);
  SLOT(MidiViewHooks, ControlSurfaceDisplay);
  static_assert(sizeof(TBarWindowHooks) == 5 * sizeof(void*), "a slot of TBarWindowHooks is missing here");
  SLOT(BarWindowHooks, CurrentTrackChanged);
  SLOT(BarWindowHooks, RangeChanged);
  SLOT(BarWindowHooks, TracksDeselected);
  SLOT(BarWindowHooks, SongChanged);
  SLOT(BarWindowHooks, ClearRegionPitchRange);
  static_assert(sizeof(TSongClipboardHooks) == 16 * sizeof(void*), "a slot of TSongClipboardHooks is missing here");
  SLOT(SongClipboardHooks, CopyMarkers);
  SLOT(SongClipboardHooks, CutMarkers);
  SLOT(SongClipboardHooks, PasteMarkers);
  SLOT(SongClipboardHooks, ClearMarkers);
  SLOT(SongClipboardHooks, CopyChords);
  SLOT(SongClipboardHooks, CutChords);
  SLOT(SongClipboardHooks, PasteChords);
  SLOT(SongClipboardHooks, ClearChords);
  SLOT(SongClipboardHooks, CopyPartMarkers);
  SLOT(SongClipboardHooks, CutPartMarkers);
  SLOT(SongClipboardHooks, PastePartMarkers);
  SLOT(SongClipboardHooks, ClipboardMarkerCount);
  SLOT(SongClipboardHooks, ClipboardChordCount);
  SLOT(SongClipboardHooks, ClipboardHoldsPartMarkers);
  SLOT(SongClipboardHooks, PublishSongClipboard);
  SLOT(SongClipboardHooks, ReadOutsideClipboard);
  static_assert(sizeof(TMixerEventHooks) == 1 * sizeof(void*), "a slot of TMixerEventHooks is missing here");
  SLOT(MixerEventHooks, TakeDeleteUndo);
  static_assert(sizeof(TMixerBusHooks) == 4 * sizeof(void*), "a slot of TMixerBusHooks is missing here");
  SLOT(MixerBusHooks, TrackPluginNames);
  SLOT(MixerBusHooks, EditLabelText);
  SLOT(MixerBusHooks, Panic);
  SLOT(MixerBusHooks, StartAudioLatencyWait);
  // The same three window slots, under the same keys, are entered once more by WINDOW_SLOT near
  // the end. Both places read the same static member, so the second entry repeats the first answer
  // and the map still holds one entry for each.
  census["TMixerStripFrame::PopupTrackMenu"] = TMixerStripFrame::PopupTrackMenu != nullptr;
  census["TMixerStripFrame::PopupAuxMenu"] = TMixerStripFrame::PopupAuxMenu != nullptr;
  census["TNewMixerForm::EditVolumeAndTrim"] = TNewMixerForm::EditVolumeAndTrim != nullptr;
  // One slot again, written without the factor 1 that the other single-slot tables have.
  static_assert(sizeof(TKeyChangeHooks) == sizeof(void*), "a slot of TKeyChangeHooks is missing here");
  SLOT(KeyChangeHooks, TransposeChords);
  static_assert(sizeof(TTransportServices) == 18 * sizeof(void*), "a slot of TTransportServices is missing here");
  SLOT(TransportServices, AskKeepLoopedTake);
  SLOT(TransportServices, AskAnswerable);
  SLOT(TransportServices, InsertBlankTrack);
  SLOT(TransportServices, MergeRecordedMixerMoves);
  SLOT(TransportServices, ConvertVolumeEventsToNodes);
  SLOT(TransportServices, InsertWaveFileIntoTrack);
  SLOT(TransportServices, NewTempWaveFileName);
  SLOT(TransportServices, SplitStereoTake);
  SLOT(TransportServices, ReframeWaveData);
  SLOT(TransportServices, SaveAudioTrackUndo);
  SLOT(TransportServices, NotationRedrawsForPlayback);
  SLOT(TransportServices, NotationKeepsLayoutAtStop);
  SLOT(TransportServices, FloatingMeterOpen);
  SLOT(TransportServices, VolumeNodeLevelAt);
  SLOT(TransportServices, AssignGainNodes);
  SLOT(TransportServices, SliderDragging);
  SLOT(TransportServices, ProgramIsForeground);
  SLOT(TransportServices, EndJukeboxMode);
  // Twenty-four plain pointers and one member of type TSoftSynthSendMethod make up this table.
  // That member is a small structure and cannot be compared with null as a whole, so it has its
  // own term in the sum and its own line after the SLOT lines.
  static_assert(sizeof(TSettingsHooks) == 24 * sizeof(void*) + sizeof(TSoftSynthSendMethod), "a slot of TSettingsHooks is missing here");
  SLOT(SettingsHooks, TranzportOpen);
  SLOT(SettingsHooks, AddAudioOutputPortByName);
  SLOT(SettingsHooks, AddAudioInputPortByName);
  SLOT(SettingsHooks, LoadAsioDriver);
  SLOT(SettingsHooks, AudioOutputPortNamesToSave);
  SLOT(SettingsHooks, AudioInputPortNamesToSave);
  SLOT(SettingsHooks, AsioDriverNameToSave);
  SLOT(SettingsHooks, RecentFileCount);
  SLOT(SettingsHooks, AddToRecentFiles);
  SLOT(SettingsHooks, RecentFileNames);
  SLOT(SettingsHooks, GuitarSettingsRead);
  SLOT(SettingsHooks, LyricFontChanged);
  SLOT(SettingsHooks, MixerDllNameShown);
  SLOT(SettingsHooks, ShowModelessMessage);
  SLOT(SettingsHooks, HideModelessMessage);
  SLOT(SettingsHooks, ShowMidiDriverSetup);
  SLOT(SettingsHooks, TranzportClose);
  SLOT(SettingsHooks, SaveSong);
  SLOT(SettingsHooks, JukeboxMode);
  SLOT(SettingsHooks, BatchConvertBusy);
  // The census enters this slot like the others, although it is expected to be empty: the
  // exception is made in AllowedEmpty() and not here. Were the line left out, the name on the list
  // would match no slot, and the test would fail for that.
  SLOT(SettingsHooks, RemotePartnerWindow);
  SLOT(SettingsHooks, ClearPianoNotes);
  SLOT(SettingsHooks, ForgetCurrentTrackSelection);
  SLOT(SettingsHooks, AddUndoLevel);
  // The slot counts as filled when its Code pointer is set. Other parts of the structure are not
  // looked at. The key is spelled by hand so that it names the slot as a SLOT line would, without
  // the ".Code" that the test needs.
  census["SettingsHooks.SoftSynthThruSend"] = SettingsHooks.SoftSynthThruSend.Code != nullptr;
  static_assert(sizeof(TSongFileHooks) == 13 * sizeof(void*), "a slot of TSongFileHooks is missing here");
  SLOT(SongFileHooks, IsJukeboxOrBatchBusy);
  SLOT(SongFileHooks, GetComments);
  SLOT(SongFileHooks, SetComments);
  SLOT(SongFileHooks, RunConverterForAudioFormat);
  SLOT(SongFileHooks, RealignAudioEventsToTempo);
  SLOT(SongFileHooks, RealignClipboardAudioToTempo);
  SLOT(SongFileHooks, LoadOrBuildOvuFile);
  SLOT(SongFileHooks, ConvertTrackVolumeToNodes);
  SLOT(SongFileHooks, DeleteTimeSectionQuiet);
  SLOT(SongFileHooks, SaveBegins);
  SLOT(SongFileHooks, SaveEnds);
  SLOT(SongFileHooks, SaveCancelled);
  SLOT(SongFileHooks, SaveProgressBytes);
  static_assert(sizeof(TFileDialogHooks) == 2 * sizeof(void*), "a slot of TFileDialogHooks is missing here");
  SLOT(FileDialogHooks, OpenFile);
  SLOT(FileDialogHooks, SaveFile);
  static_assert(sizeof(TSaveSongHooks) == 8 * sizeof(void*), "a slot of TSaveSongHooks is missing here");
  SLOT(SaveSongHooks, EnoughDiskSpaceForSave);
  SLOT(SaveSongHooks, KeepRegionsOutsideFile);
  SLOT(SaveSongHooks, RebindAudioEventsToSavedSong);
  SLOT(SaveSongHooks, SaveFileDialog);
  SLOT(SaveSongHooks, MoveToTrash);
  SLOT(SaveSongHooks, RunRemapKarDialog);
  SLOT(SaveSongHooks, SaveOtherType);
  SLOT(SaveSongHooks, UpdateTitleAndPunchState);
  static_assert(sizeof(TDriverSetupHooks) == 8 * sizeof(void*), "a slot of TDriverSetupHooks is missing here");
  SLOT(DriverSetupHooks, PortNamesChanged);
  SLOT(DriverSetupHooks, NameSoftSynthPorts);
  SLOT(DriverSetupHooks, ShowLatencyAdjust);
  SLOT(DriverSetupHooks, FillSoftSynthList);
  SLOT(DriverSetupHooks, DefaultSynthItem);
  SLOT(DriverSetupHooks, LoadDefaultSynth);
  SLOT(DriverSetupHooks, SoftSynthTrimDB);
  SLOT(DriverSetupHooks, SetSoftSynthTrimDB);
  // The array part of ChildWindowOps is entered here, one name for each window kind, from
  // "ChildWindowOps.UpdateLocation[0]" up to the count less one. SLOT would not do, because it
  // would put the letter k into the key instead of its value, and all the kinds would then share
  // one entry in which the last one wins.
  for (int k = 0; k < kEditWindowKindCount; ++k)
    census["ChildWindowOps.UpdateLocation[" + std::to_string(k) + "]"] = ChildWindowOps.UpdateLocation[k] != nullptr;
  static_assert(sizeof(TTrackNoticeHooks) == 1 * sizeof(void*), "a slot of TTrackNoticeHooks is missing here");
  SLOT(TrackNoticeHooks, NotifyArrangerThatTrkInfoChanged);
  static_assert(sizeof(TArrangerServices) == 18 * sizeof(void*), "a slot of TArrangerServices is missing here");
  SLOT(ArrangerServices, SynthMenuEntries);
  SLOT(ArrangerServices, ChooseSoftSynth);
  SLOT(ArrangerServices, AutoConvertMidiTrackToAudioTrack);
  SLOT(ArrangerServices, RefreshTrackSheet);
  SLOT(ArrangerServices, RefreshBarsWindow);
  SLOT(ArrangerServices, RefreshChordsWindow);
  // AudioEditHooks has a ClearNotationPitchRange too. The two windows call back through their own
  // tables, so both have to be filled.
  SLOT(ArrangerServices, ClearNotationPitchRange);
  SLOT(ArrangerServices, ProgramClosing);
  SLOT(ArrangerServices, MainWindowMessage);
  SLOT(ArrangerServices, SendAudioWinMsg);
  SLOT(ArrangerServices, ShowPluginGroup);
  SLOT(ArrangerServices, OpenTrackEditor);
  SLOT(ArrangerServices, LoadDroppedFile);
  SLOT(ArrangerServices, SaveAudioTrackAsWave);
  SLOT(ArrangerServices, SoloMatchingInstrumentTracks);
  SLOT(ArrangerServices, TriggerMainMenuItem);
  SLOT(ArrangerServices, EncodeWaveFile);
  SLOT(ArrangerServices, MixdownSongToWave);
  static_assert(sizeof(TCloseSteps) == 16 * sizeof(void*), "a slot of TCloseSteps is missing here");
  SLOT(CloseSteps, GenerationPending);
  SLOT(CloseSteps, CloseSignedInAddOn);
  SLOT(CloseSteps, CloseGeneratorWindow);
  SLOT(CloseSteps, DestroyPluginHost);
  SLOT(CloseSteps, SaveJukeboxSession);
  SLOT(CloseSteps, DeleteHarmonyTempFiles);
  SLOT(CloseSteps, ReleaseJoystick);
  SLOT(CloseSteps, StoreCommentsVisible);
  SLOT(CloseSteps, StoreMixerSplitter);
  SLOT(CloseSteps, CloseVuWindow);
  SLOT(CloseSteps, RememberAddOnName);
  SLOT(CloseSteps, ClearVuWindowOpen);
  SLOT(CloseSteps, StoreTrackSheetWidths);
  // This is the other slot on the allowed list. Once something fills it at start-up, the test
  // fails until its entry in AllowedEmpty() is taken out, which keeps the list from excusing a
  // slot that could later become empty by mistake.
  SLOT(CloseSteps, RestoreWaveOutVolume);
  SLOT(CloseSteps, DeleteLyricsFont);
  SLOT(CloseSteps, StopAudioEngine);
  static_assert(sizeof(TEntryDialogHooks) == 4 * sizeof(void*), "a slot of TEntryDialogHooks is missing here");
  SLOT(EntryDialogHooks, AskString);
  SLOT(EntryDialogHooks, AskPort);
  SLOT(EntryDialogHooks, AskByte);
  SLOT(EntryDialogHooks, PatchNamesChanged);
  static_assert(sizeof(TAudioEditHooks) == 17 * sizeof(void*), "a slot of TAudioEditHooks is missing here");
  SLOT(AudioEditHooks, DeleteFromThru);
  SLOT(AudioEditHooks, RunMainCommand);
  SLOT(AudioEditHooks, NotifyChange);
  SLOT(AudioEditHooks, TrackSelectionChanged);
  SLOT(AudioEditHooks, RangeChosen);
  SLOT(AudioEditHooks, ClearNotationPitchRange);
  SLOT(AudioEditHooks, PositionChanged);
  SLOT(AudioEditHooks, WaveColour);
  SLOT(AudioEditHooks, BackColour);
  SLOT(AudioEditHooks, ClickTrackLines);
  SLOT(AudioEditHooks, TrackStatusChanged);
  SLOT(AudioEditHooks, RunTimeStretch);
  SLOT(AudioEditHooks, ChooseDrop);
  SLOT(AudioEditHooks, DropRange);
  SLOT(AudioEditHooks, ClickTrackCommand);
  SLOT(AudioEditHooks, AutoRealignToClickTrack);
  SLOT(AudioEditHooks, FillAudioEffectsMenu);
  static_assert(sizeof(TAudioToolHooks) == 3 * sizeof(void*), "a slot of TAudioToolHooks is missing here");
  SLOT(AudioToolHooks, EnableMainWindow);
  SLOT(AudioToolHooks, ActiveAudioEditChannel);
  SLOT(AudioToolHooks, RefreshSynthPortNames);
  SLOT(StaffWindowHooks, Print);
  SLOT(StaffWindowHooks, Options);
  SLOT(StaffWindowHooks, OpenLeadSheet);
  SLOT(StaffWindowHooks, PlayScreenInLoop);
  SLOT(StaffWindowHooks, ExportMelodyMusicXML);
  SLOT(StaffWindowHooks, ImportVocalWave);
  SLOT(StaffWindowHooks, SendNote);
  SLOT(StaffWindowHooks, GuitarStep);
  SLOT(StaffWindowHooks, MakeNthClickTrackBar);
  SLOT(StaffWindowHooks, ConvertSoftBarsToHardBars);
  SLOT(StaffWindowHooks, AutoRealignToClickTrack);
  static_assert(sizeof(TTransposeMenuHooks) == 2 * sizeof(void*), "a slot of TTransposeMenuHooks is missing here");
  SLOT(TransposeMenuHooks, ReconfigureGuitar);
  //X
  static_assert(sizeof(TEditWindowLauncher) == 2 * sizeof(void*), "a slot of TEditWindowLauncher is missing here");
  // Each launcher has two slots, and both are entered under the index of its window kind, for
  // example "EditWindowLaunchers[0].Open" and "EditWindowLaunchers[0].KindValue". The size check
  // above covers one launcher, while the loop covers the array. A new window kind therefore adds
  // three names to the census without an edit here: these two and its UpdateLocation slot. All
  // three must be filled at start-up or be put on the list.
  for (int k = 0; k < kEditWindowKindCount; ++k) {
    const std::string n = "EditWindowLaunchers[" + std::to_string(k) + "]";
    census[n + ".Open"] = EditWindowLaunchers[k].Open != nullptr;
    census[n + ".KindValue"] = EditWindowLaunchers[k].KindValue != nullptr;
  }
  static_assert(sizeof(TPreferencesHooks) == 22 * sizeof(void*), "a slot of TPreferencesHooks is missing here");
  SLOT(PreferencesHooks, StopPlayback);
  SLOT(PreferencesHooks, Panic);
  SLOT(PreferencesHooks, UpdateTitle);
  SLOT(PreferencesHooks, TrimUndoHistory);
  SLOT(PreferencesHooks, TranzportOpen);
  SLOT(PreferencesHooks, TranzportClose);
  SLOT(PreferencesHooks, ConvertSongResolution);
  SLOT(PreferencesHooks, ShowNotationOptions);
  SLOT(PreferencesHooks, ShowPianoSettings);
  SLOT(PreferencesHooks, RestartMidiInputIfWanted);
  SLOT(PreferencesHooks, SongHoldsAudio);
  // AudioDialogHooks has a slot with this name as well, and SettingsHooks shares the two Tranzport
  // names with this table. A name that appears in two tables stands for two assignments in the
  // install code, so neither line can be dropped as a repeat.
  SLOT(PreferencesHooks, ApplyAudioFormatChange);
  SLOT(PreferencesHooks, ConvertAudioTracks);
  SLOT(PreferencesHooks, UpdateAudioEndTick);
  SLOT(PreferencesHooks, ResetPluginSlots);
  SLOT(PreferencesHooks, MixerShowEffects);
  SLOT(PreferencesHooks, TracksUpdateControllers);
  SLOT(PreferencesHooks, HidePluginHost);
  SLOT(PreferencesHooks, MixerRedraw);
  SLOT(PreferencesHooks, ResetOutputMeter);
  SLOT(PreferencesHooks, MakeLyricOptionsPage);
  SLOT(PreferencesHooks, CloseLyricOptionsPage);
  // The chord sheet's calls to the main window and its later commands.
  static_assert(sizeof(TChordsViewHooks) == 4 * sizeof(void*), "a slot of TChordsViewHooks is missing here");
  SLOT(ChordsViewHooks, PlayLoop);
  SLOT(ChordsViewHooks, PlayFrom);
  SLOT(ChordsViewHooks, Rewind);
  SLOT(ChordsViewHooks, PasteBarsAt);
  // The commands of the chord sheet are an array without member names, so a failure shows just the
  // index, such as "ChordSheetActions[3]". To find the command that is not connected, look up that
  // index where the array is filled. The bound is the shared count, so a command added to it is
  // looked at without a change here.
  for (int k = 0; k < kChordSheetCommandCount; ++k)
    census["ChordSheetActions[" + std::to_string(k) + "]"] = ChordSheetActions[k] != nullptr;
  // The Generate menus' commands, the generator options and folders dialog.
  static_assert(sizeof(TGenerateMenuHooks) == 25 * sizeof(std::function<void()>), "a slot of TGenerateMenuHooks is missing here");
  // These slots are std::function objects and not bare pointers, which is why the size check above
  // multiplies by the size of a std::function. An empty one converts to false and one that holds a
  // callable to true. That conversion is explicit, so it needs the cast before it can be stored as
  // a bool. The key must be typed to match the member, as no macro ties the two together: a line
  // copied for a new slot has to be changed in both places, or one slot would answer under the
  // name of another.
  census["GenerateMenuHooks.GenerateEntireSong"] = static_cast<bool>(GenerateMenuHooks.GenerateEntireSong);
  census["GenerateMenuHooks.GenerateRegion"] = static_cast<bool>(GenerateMenuHooks.GenerateRegion);
  census["GenerateMenuHooks.RegenerateAll"] = static_cast<bool>(GenerateMenuHooks.RegenerateAll);
  census["GenerateMenuHooks.RegenerateTrack"] = static_cast<bool>(GenerateMenuHooks.RegenerateTrack);
  census["GenerateMenuHooks.SelectAndGenerateVivopart"] = static_cast<bool>(GenerateMenuHooks.SelectAndGenerateVivopart);
  census["GenerateMenuHooks.SelectAndGenerateVivobeats"] = static_cast<bool>(GenerateMenuHooks.SelectAndGenerateVivobeats);
  census["GenerateMenuHooks.GenerateMidiTrack"] = static_cast<bool>(GenerateMenuHooks.GenerateMidiTrack);
  census["GenerateMenuHooks.GenerateMidiSolo"] = static_cast<bool>(GenerateMenuHooks.GenerateMidiSolo);
  census["GenerateMenuHooks.GenerateMidiHarmony"] = static_cast<bool>(GenerateMenuHooks.GenerateMidiHarmony);
  census["GenerateMenuHooks.GenerateMidiMegalane"] = static_cast<bool>(GenerateMenuHooks.GenerateMidiMegalane);
  census["GenerateMenuHooks.SelectAndGenerateLoop"] = static_cast<bool>(GenerateMenuHooks.SelectAndGenerateLoop);
  census["GenerateMenuHooks.SelectAndGenerateSelfpart"] = static_cast<bool>(GenerateMenuHooks.SelectAndGenerateSelfpart);
  census["GenerateMenuHooks.ChooseMotivset"] = static_cast<bool>(GenerateMenuHooks.ChooseMotivset);
  census["GenerateMenuHooks.RecentSoloistMotivset"] = static_cast<bool>(GenerateMenuHooks.RecentSoloistMotivset);
  census["GenerateMenuHooks.ChooseVivolead"] = static_cast<bool>(GenerateMenuHooks.ChooseVivolead);
  census["GenerateMenuHooks.GenerateAudioHarmony"] = static_cast<bool>(GenerateMenuHooks.GenerateAudioHarmony);
  census["GenerateMenuHooks.AlsoGenerateVivosheet"] = static_cast<bool>(GenerateMenuHooks.AlsoGenerateVivosheet);
  census["GenerateMenuHooks.FreezeTrack"] = static_cast<bool>(GenerateMenuHooks.FreezeTrack);
  census["GenerateMenuHooks.VivopartFavourite"] = static_cast<bool>(GenerateMenuHooks.VivopartFavourite);
  census["GenerateMenuHooks.VivobeatsFavourite"] = static_cast<bool>(GenerateMenuHooks.VivobeatsFavourite);
  census["GenerateMenuHooks.MidiSoloFavourite"] = static_cast<bool>(GenerateMenuHooks.MidiSoloFavourite);
  census["GenerateMenuHooks.MidiHarmonyFavourite"] = static_cast<bool>(GenerateMenuHooks.MidiHarmonyFavourite);
  census["GenerateMenuHooks.MegalaneFavourite"] = static_cast<bool>(GenerateMenuHooks.MegalaneFavourite);
  census["GenerateMenuHooks.SelfpartFavourite"] = static_cast<bool>(GenerateMenuHooks.SelfpartFavourite);
  census["GenerateMenuHooks.LoopFavourite"] = static_cast<bool>(GenerateMenuHooks.LoopFavourite);
  static_assert(sizeof(TGeneratorOptionHooks) == 4 * sizeof(void*), "a slot of TGeneratorOptionHooks is missing here");
  SLOT(GeneratorOptionHooks, GetText);
  SLOT(GeneratorOptionHooks, SetText);
  SLOT(GeneratorOptionHooks, GetNumber);
  SLOT(GeneratorOptionHooks, SetNumber);
  static_assert(sizeof(TPickerHooks) == 4 * sizeof(void*), "a slot of TPickerHooks is missing here");
  SLOT(PickerHooks, StopPlayback);
  SLOT(PickerHooks, MeterChanged);
  SLOT(PickerHooks, RememberForeground);
  SLOT(PickerHooks, RestoreForeground);
  static_assert(sizeof(TGeneratorFolderHooks) == 2 * sizeof(void*), "a slot of TGeneratorFolderHooks is missing here");
  SLOT(GeneratorFolderHooks, ShowFoldersDialog);
  SLOT(GeneratorFolderHooks, AskReviewFolders);
#undef SLOT
  // SLOT is undefined again by this point, so that the short name cannot disturb code further
  // down. The hooks from here on are free-standing pointers, each entered under the name of its
  // variable.
  census["IsSoftSynthPortLoaded"] = IsSoftSynthPortLoaded != nullptr;
  census["GetNotationHighlightRange"] = GetNotationHighlightRange != nullptr;
  census["IsNotationPitchRangeHighlighted"] = IsNotationPitchRangeHighlighted != nullptr;
  census["IsChordsWindowActive"] = IsChordsWindowActive != nullptr;
  census["RecentRangePreviewed"] = RecentRangePreviewed != nullptr;
  census["AdjustTrackInfoSpacingHook"] = AdjustTrackInfoSpacingHook != nullptr;
  census["RefreshRecentMenuHook"] = RefreshRecentMenuHook != nullptr;
  census["GetPatchNumberBaseHook"] = GetPatchNumberBaseHook != nullptr;
  census["InvalidSMPTEFramesHook"] = InvalidSMPTEFramesHook != nullptr;
  census["ClipboardSlotUsed"] = ClipboardSlotUsed != nullptr;
  census["SaveSongRename"] = SaveSongRename != nullptr;
  census["TransportClock"] = TransportClock != nullptr;
  census["MultiWaveNewSong"] = MultiWaveNewSong != nullptr;
  census["PositionDisplayClock"] = PositionDisplayClock != nullptr;
  // Chord detection: its start from the launcher and the first-bar dialog.
  census["StartChordscope"] = StartChordscope != nullptr;
  // The key has the form that SLOT would give it, table name, dot and member name, but is written
  // out because the macro is no longer defined here.
  census["ChordscopeHooks.RunTinyBarDialog"] = ChordscopeHooks.RunTinyBarDialog != nullptr;
  // The static slots of the windows the program opens, filled by the main
  // window before it opens them.
#define WINDOW_SLOT(cls, member) census[#cls "::" #member] = static_cast<bool>(cls::member)
  // The macro above joins class and member with "::", so a static slot of a window class can be
  // told from a table slot by its key. It converts with a cast to bool instead of comparing with
  // null, and the cast works for a plain function pointer and for a std::function alike. These are
  // static members, so they can be read without opening a window, and they add nothing to the size
  // of the class: no size check can catch a new one, and it has to be added to this list by hand.
  WINDOW_SLOT(TMixerStripFrame, PopupTrackMenu);
  WINDOW_SLOT(TMixerStripFrame, PopupAuxMenu);
  WINDOW_SLOT(TNewMixerForm, ShowPluginHostOnGroup);
  WINDOW_SLOT(TNewMixerForm, EditVolumeAndTrim);
  WINDOW_SLOT(TNewMixerForm, SendAudioWinMsg);
  WINDOW_SLOT(TNewMixerForm, UpdateControlSurface);
  WINDOW_SLOT(TEventList, Closed);
  WINDOW_SLOT(TPianoRoll, StopPlayback);
  WINDOW_SLOT(TPianoRoll, StartPlayback);
  WINDOW_SLOT(TPianoRoll, Closed);
  WINDOW_SLOT(TDrumWindow, Closed);
  WINDOW_SLOT(TJukeboxWindow, StopTransport);
  WINDOW_SLOT(TLyricsWindow, Destroyed);
  WINDOW_SLOT(TLyricsWindow, LocateAndPlay);
  WINDOW_SLOT(TLyricsWindow, VocalSynth);
  WINDOW_SLOT(TSelectFoldersDialog, ChooseFolder);
  WINDOW_SLOT(TStaffWindow, Closed);
  WINDOW_SLOT(TLeadSheetWindow, Destroyed);
  WINDOW_SLOT(TBigPianoWindow, GuitarStep);
  WINDOW_SLOT(TBigPianoWindow, InsertStaffNote);
  WINDOW_SLOT(TBigPianoWindow, DebugMode);
  WINDOW_SLOT(TKarForm, Closing);
  WINDOW_SLOT(TRealtimeControl, CurrentTrackOutput);
  WINDOW_SLOT(TRealtimeControl, Send);
  WINDOW_SLOT(TGuitarView, PositionChanged);
  WINDOW_SLOT(TGuitarView, TrackEdited);
  WINDOW_SLOT(TGuitarView, InsertStaffNote);
  WINDOW_SLOT(TSTEPRECORD, PositionMoved);
  WINDOW_SLOT(TBigClockWindow, Closing);
  WINDOW_SLOT(TAudioEditWindow, Closed);
#undef WINDOW_SLOT
  return census;
}

// The class adds nothing to ProgramTest; it gives the test a suite name of its own. StartUp() and
// the unexpected list, both used in the test, come from that base.
class HookCensusTest : public test::ProgramTest {};

TEST_F(HookCensusTest, EverySlotIsFilledByStartUpOrListedWithItsLaterPart) {
  // A start-up that fails ends the test here. Going on would report a long list of empty slots
  // that all have this one cause.
  ASSERT_TRUE(StartUp());
  // The message part of the expectation is evaluated just when the check fails, that is, when the
  // list has at least one entry. So front() is not called on an empty list. A failure here does
  // not end the test, and the census is still taken.
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  // The census is a snapshot taken once, after start-up. It must not move above StartUp(), as
  // slots that start-up fills would then be recorded as empty.
  const auto census = HookCensus();
  std::vector<std::string> emptyUnlisted, filledButListed, unknownListed;
  // Of the four combinations two are right: filled and not listed, or empty and listed. The other
  // two are collected. CloseSteps.RestoreWaveOutVolume, for instance, is listed, so while it is
  // empty neither line applies, and once it is filled it goes into filledButListed.
  // CloseSteps.StopAudioEngine is not listed, so it goes into emptyUnlisted if it is empty. Names
  // are collected first and checked after the loop, so that one run shows them all.
  for (const auto& [name, filled] : census) {
    const bool listed = AllowedEmpty().count(name) > 0;
    if (!filled && !listed) emptyUnlisted.push_back(name);
    if (filled && listed) filledButListed.push_back(name);
  }
  // The loop above starts from the slots and cannot notice a listed name that no slot has. This
  // one starts from the list and finds such names, which are left behind when a slot is renamed or
  // removed. After a rename the slot can turn up twice: its old name here, and its new name in
  // emptyUnlisted.
  for (const auto& [name, part] : AllowedEmpty()) {
    if (!census.count(name)) unknownListed.push_back(name);
    EXPECT_FALSE(part.empty()) << name << " names no part that fills it";
  }
  // Each name is put on a line of its own. The line break comes before the name, so the first one
  // already stands below the heading of the message, and an empty list gives an empty text.
  auto join = [](const std::vector<std::string>& v) {
    std::string s;
    for (const auto& n : v) s += "\n  " + n;
    return s;
  };
  // This number is for the printed line and no expectation uses it. When the three checks below
  // hold, it equals the number of slots less the length of the allowed list: with two names
  // listed, all slots but two are filled.
  size_t filled = 0;
  for (const auto& entry : census) filled += entry.second ? 1 : 0;
  // The line is printed on success too, so a drop in the number of slots, which would not fail the
  // test by itself, can be seen in the log.
  std::cout << "hook census: " << census.size() << " slots, " << filled << " filled, " << AllowedEmpty().size()
            << " allowed empty" << std::endl;
  // All three are EXPECT checks, which let the test go on after a failure, so a single run shows
  // the empty slots, the entries to take off and the names that match nothing.
  EXPECT_TRUE(emptyUnlisted.empty()) << "empty after start-up:" << join(emptyUnlisted);
  EXPECT_TRUE(filledButListed.empty()) << "filled now, take off the list:" << join(filledButListed);
  EXPECT_TRUE(unknownListed.empty()) << "listed but no such slot:" << join(unknownListed);
}

}  // namespace
}  // namespace vx
