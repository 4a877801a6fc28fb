#include "mainwindow/ui/hook_tables_install.h"

#include "accompaniment/generated_audio_hooks.h"
#include "audioengine/audio_engine_install.h"
#include "audioengine/audio_ports.h"
#include "chords/ui/chord_wizard_run.h"
#include "core/window_handles.h"
#include "editing/drums/drum_runs.h"
#include "editing/import/audio_import.h"
#include "editing/import/generated_audio_track.h"
#include "editing/import/ui/audio_import_install.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/recent_files.h"
#include "mainwindow/ui/accompaniment_install.h"
#include "mainwindow/ui/audio_tools_menus.h"
#include "mainwindow/ui/latency_adjust_dialog.h"
#include "mainwindow/ui/main_form_guitar.h"
#include "mainwindow/ui/main_form_jukebox.h"
#include "mainwindow/ui/main_form_performance.h"
#include "mainwindow/ui/main_form_piano.h"
#include "mainwindow/ui/main_form_plugwin.h"
#include "mainwindow/ui/main_form_transport.h"
#include "mainwindow/ui/preferences_install.h"
#include "mainwindow/ui/program_install.h"
#include "mainwindow/ui/services_install.h"
#include "mainwindow/ui/tranzport.h"
#include "notation/musicxml/musicxml_import.h"
#include "platform/messages.h"
#include "plugins/plugin_host_install.h"
#include "settings/driver_setup.h"
#include "settings/settings_hooks.h"
#include "setup/ui/driver_setup_dialog.h"
#include "views/performance/ui/lyrics_window.h"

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
  DriverSetupHooks.ShowLatencyAdjust = &ShowLatencyAdjust;
  DriverSetupHooks.SoftSynthNames = &InstalledSoftSynthNames;
  DriverSetupHooks.DefaultSynthItem = &DefaultSoftSynthItem;
  DriverSetupHooks.LoadDefaultSynth = &LoadDefaultSoftSynth;
}

void InstallGeneratedAudioHooks() {
  GeneratedAudioHooks.GenerateAudioDrumTrack = [](int track) { return GenerateAudioDrumTrack(track); };
  GeneratedAudioHooks.RenderGeneratedAudioPart = [](const std::string& file, int track, const TAudioPartWindow& window) {
    return RenderGeneratedAudioPartFile(file, track, window);
  };
}

void InstallLoadFileHooks() {
  LoadFileHooks.RefreshWindows = &RefreshWindowsAfterLoad;
  LoadFileHooks.ImportAudioFile = &ImportAudioFile;
  LoadFileHooks.ImportCompanionWave = &ImportCompanionWave;
  LoadFileHooks.AudioFileReadable = &AudioFileReadable;
  LoadFileHooks.ExtractVideoAudioToWav = &ExtractVideoAudio;
  LoadFileHooks.ImportMusicXml = &ImportMusicXML;
  LoadFileHooks.ApplyWavSetDefinition = &ApplyWavSetDefinition;
  LoadFileHooks.LoadAccompanimentSong = &LoadAccompanimentSongWithParts;
  // Songs loaded without chords get them from the chord interpreter.
  LoadFileHooks.InterpretChordsAfterLoad = &InterpretChordsAfterLoad;
  LoadFileHooks.OpenVideo = &OpenVideoOfSong;
  LoadFileHooks.OpenCompanionVideo = &OpenVideoBesideSong;
  LoadFileHooks.CloseVideo = &CloseVideoWindowFile;
  LoadFileHooks.ShowKaraoke = &ShowKaraokeOf;
  LoadFileHooks.CloseKaraoke = &CloseKaraokeFile;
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
}

}  // namespace vx
