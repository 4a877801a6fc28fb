#include "mainwindow/ui/hook_tables_install.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include "accompaniment/generated_audio_hooks.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_engine_install.h"
#include "audioengine/audio_ports.h"
#include "audioengine/soft_synth_schedule.h"
#include "audiowork/editing/audio_editing_install.h"
#include "audiowork/editing/audio_regions.h"
#include "audiowork/editing/undo_overviews.h"
#include "chords/ui/chord_wizard_run.h"
#include "core/file_dialog_options.h"
#include "core/window_handles.h"
#include "editing/drums/drum_runs.h"
#include "editing/import/audio_import.h"
#include "editing/import/generated_audio_track.h"
#include "editing/import/ui/audio_import_install.h"
#include "editing/time_edits.h"
#include "editing/time_stretch.h"
#include "editing/volume_nodes.h"
#include "engine/vxseq32.h"
#include "mainwindow/engine_handshake.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/recent_files.h"
#include "mainwindow/reset_song.h"
#include "mainwindow/single_instance.h"
#include "mainwindow/startup_services.h"
#include "mainwindow/ui/accompaniment_install.h"
#include "mainwindow/ui/audio_tools_menus.h"
#include "mainwindow/ui/latency_adjust_dialog.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_chordscope.h"
#include "mainwindow/ui/main_form_guitar.h"
#include "mainwindow/ui/main_form_jukebox.h"
#include "mainwindow/ui/main_form_lyrics.h"
#include "mainwindow/ui/main_form_performance.h"
#include "mainwindow/ui/main_form_piano.h"
#include "mainwindow/ui/main_form_plugwin.h"
#include "mainwindow/ui/main_form_transport.h"
#include "mainwindow/ui/preferences_install.h"
#include "mainwindow/ui/program_install.h"
#include "mainwindow/ui/save_progress.h"
#include "mainwindow/ui/services_install.h"
#include "mainwindow/ui/tranzport.h"
#include "notation/engine/ui/staff_drawing.h"
#include "notation/musicxml/musicxml_import.h"
#include "core/ui/message_boxes.h"
#include "platform/error_box.h"
#include "platform/messages.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_choice.h"
#include "plugins/plugin_host_install.h"
#include "plugins/ui/dx_plugin_host_form.h"
#include "settings/config_file.h"
#include "settings/crash_marker.h"
#include "settings/driver_setup.h"
#include "settings/main_options.h"
#include "song/song_audio_format.h"
#include "settings/program_start.h"
#include "settings/settings_hooks.h"
#include "settings/track_services.h"
#include "setup/ui/driver_setup_dialog.h"
#include "song/mixer_table.h"
#include "songfiles/song_file_hooks.h"
#include "songfiles/ui/comment_window.h"
#include "transport/transport.h"
#include "views/performance/ui/jukebox_window.h"
#include "views/performance/ui/lyrics_window.h"
#include "views/tracks/track_display.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

// The Tracks window redraws its port menu and the mixer its port names.
void PortNamesChanged() {
  if (TracksWindowHandle != NullWindow) SendMessage(TracksWindowHandle, WM_USER + 1, 0, 0);
  if (MixerHandle != NullWindow) SendMessage(MixerHandle, WM_USER + 5, 0, 0);
}

// A stop or a track change: every piano roll, then the main window's keyboards.
void ClearEveryKeyboard() {
  ClearEveryPianoRollsNotes();
  ClearMainKeyboard();
}

}  // namespace

void InstallDriverSetupHooks() {
  DriverSetupHooks.PortNamesChanged = &PortNamesChanged;
  DriverSetupHooks.NameSoftSynthPorts = [] {
    if (!TDXPluginHostForm::Instance) return;
    for (int g = 67; g <= 82; ++g) RefreshSynthPortName(g);
  };
  DriverSetupHooks.ShowLatencyAdjust = &ShowLatencyAdjust;
  DriverSetupHooks.FillSoftSynthList = [](QComboBox* list, int& numPlugins) {
    numPlugins = 0;
    if (TDXPluginHostForm* w = TDXPluginHostForm::Instance; w && DXPluginHostForm)
      w->PopulateAComboBoxWithPluginNames(true, numPlugins, list);
  };
  DriverSetupHooks.DefaultSynthItem = [] { return GetPluginComboIndex(82, 1); };
  // Loaded as the host window loads a synth: group 82 is named after it and
  // the effect displays are told.
  DriverSetupHooks.LoadDefaultSynth = [](int item) {
    TDXPluginHostForm* w = TDXPluginHostForm::Instance;
    if (!w || !DXPluginHostForm || !w->LoadAPlugin(82, 1, item)) return false;
    DXPluginHostForm->SavePluginDefaults(true);
    return true;
  };
  DriverSetupHooks.SoftSynthTrimDB = &SoftSynth16TrimDB;
  DriverSetupHooks.SetSoftSynthTrimDB = &SetSoftSynth16TrimDB;
}

void InstallGeneratedAudioHooks() {
  GeneratedAudioHooks.GenerateAudioDrumTrack = [](int track) { return GenerateAudioDrumTrack(track); };
  GeneratedAudioHooks.RegenerateVivobeats = [](int track, bool all) { return RegenerateVivobeats(track, all); };
  GeneratedAudioHooks.AnyDrumSectionPlanned = &AnyDrumSectionPlanned;
  GeneratedAudioHooks.AnyDrumSectionUnplanned = &AnyDrumSectionUnplanned;
  GeneratedAudioHooks.RenderGeneratedAudioPart = [](const std::string& file, int track, const TAudioPartWindow& window) {
    return RenderGeneratedAudioPartFile(file, track, window);
  };
}

void InstallLoadFileHooks() {
  LoadFileHooks.RefreshWindows = &RefreshWindowsAfterLoad;
  LoadFileHooks.ResetTrackRows = [] {
    TArrangerWindow* tracks = TArrangerWindow::Instance;
    if (!tracks) return;
    InitTrackInfoSettings(tracks->DisplaySettings, true);
    RowHeights.fill(kDefaultTrackRowHeight);
    tracks->AdjustTrackInfoSpacing(true);
  };
  LoadFileHooks.ImportAudioFile = &ImportAudioFile;
  LoadFileHooks.ImportCompanionWave = &ImportCompanionWave;
  LoadFileHooks.AudioFileReadable = &AudioFileReadable;
  LoadFileHooks.ExtractVideoAudioToWav = &ExtractVideoAudio;
  LoadFileHooks.ImportMusicXml = [](const std::string& file, bool import, void (*clearSong)()) {
    if (!ImportMusicXML(file, import, clearSong)) return false;
    // A tablature part's tuning became the fretboard's: the guitar window
    // lays itself out again and re-captions its open strings.
    if (XmlImport.TuningMatched && MainWin.GuitarWindowHandle != NullWindow) {
      SendMessage(MainWin.GuitarWindowHandle, WM_USER + 6, 1, 0);
      SendMessage(MainWin.GuitarWindowHandle, WM_USER + 3, 0, 0);
    }
    return true;
  };
  LoadFileHooks.ApplyWavSetDefinition = &ApplyWavSetDefinition;
  LoadFileHooks.LoadAccompanimentSong = &LoadAccompanimentSongWithParts;
  // Songs loaded without chords get them from the chord interpreter.
  LoadFileHooks.InterpretChordsAfterLoad = &InterpretChordsAfterLoad;
  LoadFileHooks.OpenVideo = &OpenVideoOfSong;
  LoadFileHooks.OpenCompanionVideo = &OpenVideoBesideSong;
  LoadFileHooks.CloseVideo = &CloseVideoWindowFile;
  LoadFileHooks.ShowKaraoke = &ShowKaraokeOf;
  LoadFileHooks.CloseKaraoke = &CloseKaraokeFile;
  LoadFileHooks.OpenLyricsWindowForSong = [] { OpenLyricsWindowForSong(MainForm()); };
  LoadFileHooks.JukeboxToTop = [] {
    if (TJukeboxWindow* w = TJukeboxWindow::Current(); w && JukeboxActive()) w->raise();
  };
  ResetSongHooks.SongReset = [](bool clipboardsEmptied) {
    // The detection results belong to the song they came from.
    MainFormChordscopeVars.ChordscopeResultsPresent = false;
    // The region's pitch range is the song's: a new or loaded song starts without one.
    StaffDraw.FromThruHighNote = StaffDraw.FromThruLowNote = 255;
    // The surface's loop light and its two neighbours go out.
    if (TranzportConnected()) {
      TranzportSetLed(5, false);
      TranzportSetLed(3, false);
      TranzportSetLed(2, false);
    }
    if (clipboardsEmptied)
      if (QClipboard* cb = QGuiApplication::clipboard(); cb && cb->ownsClipboard()) cb->clear();
  };
}

void InstallSettingsHooks() {
  SettingsHooks.TranzportOpen = [] { TranzportOpen(); };
  SettingsHooks.TranzportClose = &TranzportClose;
  SettingsHooks.AddAudioOutputPortByName = &AddStoredAudioOutputPort;
  SettingsHooks.AddAudioInputPortByName = &AddStoredAudioInputPort;
  SettingsHooks.LoadAsioDriver = &LoadStoredAsioDriver;
  SettingsHooks.AudioOutputPortNamesToSave = &AudioOutputPortNamesToSave;
  SettingsHooks.AudioInputPortNamesToSave = &AudioInputPortNamesToSave;
  SettingsHooks.AsioDriverNameToSave = &ChosenAsioDriverName;
  SettingsHooks.RecentFileCount = &RecentFileTotal;
  SettingsHooks.AddToRecentFiles = &AddToRecentFiles;
  SettingsHooks.RecentFileNames = &RecentFileNamesOldestFirst;
  SettingsHooks.GuitarSettingsRead = &GuitarSettingsChanged;
  SettingsHooks.LyricFontChanged = &TLyricsWindow::RecreateLyricFont;
  SettingsHooks.MixerDllNameShown = &ShowMixerDllName;
  SettingsHooks.ShowModelessMessage = &ShowModelessNotice;
  SettingsHooks.HideModelessMessage = &HideModelessNotice;
  SettingsHooks.ShowMidiDriverSetup = &ShowMidiDriverSetup;
  SettingsHooks.SaveSong = &SaveSongFromMainWindow;
  SettingsHooks.JukeboxMode = &JukeboxActive;
  SettingsHooks.BatchConvertBusy = &BatchConversionRunning;
  SettingsHooks.ClearPianoNotes = &ClearEveryKeyboard;
  SettingsHooks.ForgetCurrentTrackSelection = &ForgetPianoRollTrackSelection;
  SettingsHooks.AddUndoLevel = &AddUndoLevelNamed;
  SettingsHooks.SoftSynthThruSend = TSoftSynthSendMethod{&ThruToSoftSynth, nullptr};
  // The file dialogs' folders live in the options, so they last from one run
  // to the next; each dialog starts in its own last folder only when the
  // musician asked for that.
  TFileDialogOptionsHooks folders;
  folders.RememberFolders = [] { return MainOptions.GetBool(MainOpt::SeparateDialogFolders); };
  folders.LastOpenFolder = [] { return MainOptions.GetShortString(MainOpt::LastOpenFolder, 255); };
  folders.SetLastOpenFolder = [](const std::string& f) { MainOptions.SetShortString(MainOpt::LastOpenFolder, 255, f); };
  folders.LastSaveFolder = [] { return MainOptions.GetShortString(MainOpt::LastSaveFolder, 255); };
  folders.SetLastSaveFolder = [](const std::string& f) { MainOptions.SetShortString(MainOpt::LastSaveFolder, 255, f); };
  SetFileDialogOptionsHooks(folders);
}

void InstallMainFormServices(const std::vector<std::string>& commandLine) {
  MainFormServices.Handshake = EngineHandshakeCalls();
  MainFormServices.PassHandles = &::PassHandles;
  // The MIDI engine's driver errors are boxes owned by the active window.
  SetSystemErrorBoxHook([](const std::string& text, const std::string& caption) {
    ShowMessageBox(ActiveBoxOwner(), text, caption, MB_OK | MB_ICONHAND);
  });
  // The engine's controller chase shows the wait cursor while it runs.
  SetSystemWaitCursorHook([](bool on) {
    if (on)
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QGuiApplication::restoreOverrideCursor();
  });
  MainFormServices.InitProgram = &InitProgram;
  // The marker of a copy that still runs on this settings folder is no
  // crash's: no safe start is offered over settings that copy is using.
  MainFormServices.CheckCrashMarker = [] {
    if (CrashMarkerExists() && OtherCopyIsRunning()) return;
    CheckCrashMarker();
  };
  MainFormServices.Shutdown = &ShutdownProgram;
  MainFormServices.LoadPatchNames = &LoadStartupPatchNames;
  MainFormServices.ReadConfigFile = &ReadConfigFile;
  MainFormServices.ReadIniSettings = &ReadIniSettingsAndOpenPorts;
  MainFormServices.StartIdleClock = &::StartIdleClock;
  MainFormServices.SendControllerChanges = &::SendControllerChanges;
  MainFormServices.AssignTrackPointers = &AssignRecordsToEngine;
  MainFormServices.CacheThePatches = &::CacheThePatches;
  MainFormServices.LoadAFile = &LoadFileForStart;
  MainFormServices.LoadRecoverySong = &LoadSongFileFresh;
  MainFormServices.DeleteTempAudioFiles = &DeleteTempAudioFiles;
  MainFormServices.StartPlayback = [] { StartPlayback(); };
  // The window could not be created: the event loop ends with the code.
  MainFormServices.Terminate = [](int code) { QCoreApplication::exit(code); };
  MainFormServices.CommandLine = commandLine;
}

void InstallPluginHostHooks() {
  PluginHostHooks.GetAllTGGSettings = &GetAllPluginSettingsBlock;
  PluginHostHooks.SetAllTGGSettings = &SetAllPluginSettings;
  PluginHostHooks.ApplySongFormats = [] {
    const bool jack = MainOptions.GetByte(MainOpt::AudioDriver) == 1;
    ApplySongFormatToPluginHost(jack, jack ? GetAsioSampleRate() : SongSampleRate);
  };
  PluginHostHooks.TrackPluginCount = &TrackPluginCount;
  PluginHostHooks.AnySoftSynthLoaded = &AnySoftSynthLoaded;
  PluginHostHooks.ExchangeTrackGroups = &ExchangePluginTrackGroups;
  PluginHostHooks.CopyTrackGroup = &CopyPluginTrackGroup;
  PluginHostHooks.ClearTrackGroup = &ClearPluginTrackGroup;
  PluginHostHooks.ExchangeTrackGroupsInBlock = &ExchangeTrackGroupsInSettingsBlock;
  // The host window shows the groups anew.
  PluginHostHooks.GroupsChanged = &PluginGroupsChanged;
  InstallVstHostUi();
}

void InstallSoftSynthScheduleHooks() {
  SoftSynthScheduleHooks.SendToSoftSynth = &SendToSoftSynth;
  SoftSynthScheduleHooks.SendToSoftSynthSorted = &SendToSoftSynthSorted;
  // The Tracks window's volume nodes as gain envelopes.
  SoftSynthScheduleHooks.AssignGainNodes = &AssignGainNodesForPlayback;
}

void InstallSongFileHooks() {
  SongFileHooks.IsJukeboxOrBatchBusy = &IsJukeboxOrBatchBusy;
  SongFileHooks.GetComments = &CommentWindowText;
  SongFileHooks.SetComments = &SetCommentWindowText;
  // The song's audio in another format, through the in-process converter;
  // a failure keeps the old format and audio.
  SongFileHooks.RunConverterForAudioFormat = &ConvertLoadedRegions;
  SongFileHooks.RealignAudioEventsToTempo = [] { RealignAudioEventsToTempo(); };
  SongFileHooks.RealignClipboardAudioToTempo = [] { RealignClipboardAudioToTempo(); };
  SongFileHooks.LoadOrBuildOvuFile = &LoadRegionOverview;
  // Recorded or loaded volume controllers become volume nodes.
  SongFileHooks.ConvertTrackVolumeToNodes = &ConvertTrackVolumeToNodes;
  // A dropped song file first clears the span its data takes in the slot.
  SongFileHooks.DeleteTimeSectionQuiet = &DeleteTimeSectionQuiet;
  // The save's progress window.
  SongFileHooks.SaveBegins = &SaveBegins;
  SongFileHooks.SaveEnds = &SaveEnds;
  SongFileHooks.SaveCancelled = &SaveCancelled;
  SongFileHooks.SaveProgressBytes = &SaveProgressBytes;
}

}  // namespace vx
