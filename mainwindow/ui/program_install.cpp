#include "mainwindow/ui/program_install.h"

#include <cmath>
#include <csignal>
#include <cstdio>

#include "accompaniment/generator_bridge.h"
#include "editing/import/audio_import.h"
#include "editing/import/ui/audio_import_install.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QString>
#include <string>
#include <vector>

#include "accompaniment/generator_options.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_engine_install.h"
#include "audiowork/editing/audio_editing_install.h"
#include "audiowork/editing/audio_regions.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/bar_markers.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/saved_song_binding.h"
#include "audiowork/editing/ui/file_copy_progress.h"
#include "audiowork/editing/ui/overview_progress.h"
#include "audiowork/mixdown/mixdown.h"
#include "audiowork/mixdown/track_export.h"
#include "core/file_dialog_options.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/alerter_form.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/window_handles.h"
#include "editing/audio_undo_install.h"
#include "editing/refresh_after_edit.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/ui/karaoke_dialog.h"
#include "editing/ui/meter_windows.h"
#include "editing/ui/tempo_window.h"
#include "editing/ui/tempo_dialogs.h"
#include "editing/ui/time_stretch_dialog.h"
#include "editing/undo_history.h"
#include "harmony/ui/harmony_driver.h"
#include "core/language_setting.h"
#include "mainwindow/button_properties.h"
#include "platform/paths.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/ui/audio_tools_menus.h"
#include "mainwindow/ui/accompaniment_install.h"
#include "mainwindow/ui/generation_install.h"
#include "mainwindow/ui/generation_settings_install.h"
#include "mainwindow/ui/hook_tables_install.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/rhythm_solo.h"
#include "mainwindow/song_refresh.h"
#include "mainwindow/toolbar_options.h"
#include "mainwindow/ui/addon_interface.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/copy_wait_window.h"
#include "mainwindow/ui/exception_dialog.h"
#include "mainwindow/ui/latency_adjust_dialog.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/main_form_bars.h"
#include "mainwindow/ui/main_form_chords.h"
#include "chords/ui/chord_wizard_run.h"
#include "editing/audio_tools/audio_tool_run.h"
#include "editing/audio_tools/tool_catalogue.h"
#include "mainwindow/ui/main_form_chordscope.h"
#include "mainwindow/ui/main_form_editcmds.h"
#include "mainwindow/ui/main_form_guitar.h"
#include "mainwindow/ui/main_form_harmony.h"
#include "mainwindow/ui/main_form_mixdown.h"
#include "mainwindow/ui/main_form_musicxml.h"
#include "mainwindow/ui/main_form_plugwin.h"
#include "mainwindow/ui/main_form_performance.h"
#include "mainwindow/ui/main_form_print.h"
#include "mainwindow/ui/main_form_lyrics.h"
#include "mainwindow/ui/main_form_jukebox.h"
#include "mainwindow/ui/main_form_trackmenus.h"
#include "mainwindow/ui/midi_track_to_audio.h"
#include "mainwindow/ui/preferences_install.h"
#include "mainwindow/ui/program_services.h"
#include "mainwindow/ui/services_install.h"
#include "mainwindow/ui/transport_services.h"
#include "mainwindow/ui/tranzport.h"
#include "mainwindow/ui/window_launchers.h"
#include "mainwindow/undo_parts.h"
#include "mainwindow/window_layout.h"
#include "mixer/mixer_buses.h"
#include "mixer/mixer_events.h"
#include "mixer/mixer_output.h"
#include "mixer/ui/new_mixer_form.h"
#include "notation/engine/notation_settings.h"
#include "notation/musicxml/ui/musicxml_install.h"
#include "platform/ui/qt_message_pump.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_host_install.h"
#include "settings/driver_setup.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "setup/ui/driver_setup_dialog.h"
#include "setup/ui/preferences_dialog.h"
#include "song/song_audio_format.h"
#include "song/track_notice.h"
#include "song/track_settings.h"
#include "songfiles/save_song.h"
#include "songfiles/seq_writer.h"
#include "songfiles/small_files.h"
#include "songfiles/smf_reader.h"
#include "transport/position_displays.h"
#include "songfiles/seq_events.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "transport/transport.h"
#include "views/midi/ui/piano_roll.h"
#include "views/performance/ui/piano_settings_dialog.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/node_dialogs.h"
// Audio drum tracks from recorded drum styles.
#include "editing/drums/ui/vivobeats_form.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_form_services.h"
#include "songfiles/ui/comment_window.h"
#include "views/performance/guitar_stepping.h"
#include "views/performance/ui/lyrics_window.h"

namespace vx {

namespace {

// WM_USER+3 to every audio edit window (the Mixer and the Tracks window send it after mute and solo).
void SendToAudioEditWindows() {
  if (TMainForm* f = MainForm()) f->EditWindows.SendToKind(TEditWindowKind::AudioEdit, 3, 0, 0);
}

std::string SongSaveDialog(const std::string& defaultExt, const std::string& filter, const std::string& title,
                           const std::string& proposed, int& filterIndex) {
  SaveFilterIndex = filterIndex;
  std::string chosen;
  SaveFileDialogEx(proposed, defaultExt, FilterExtensions(filter), filter, title, MainForm(), true, chosen);
  if (!chosen.empty()) filterIndex = SaveFilterIndex;
  return chosen;
}

void UpdateMainTitle() {
  if (TMainForm* f = MainForm()) f->UpdateTitleAndPunchState();
}

void InstallEditingServices() {
  UndoHooks.MaxUndoLevels = [] { return MainOptions.GetByte(MainOpt::UndoLevels); };
  UndoHooks.EventLevelUndo = [] { return EventLevelUndo != 0; };
  UndoHooks.SetUndoMenus = [](const std::string& undo, bool canUndo, const std::string& redo, bool canRedo) {
    if (TMainForm* f = MainForm()) f->SetUndoMenus(undo, canUndo, redo, canRedo);
  };
  UndoHooks.SaveRecoverySong = [] { SaveSEQFile(RecoverySongPath(), false); };
  UndoHooks.SongRestored = [] {
    RefreshAfterEdit();
    UpdateMainTitle();
  };
  // The audio effects tool names its undo level after the effect that runs.
  UndoHooks.AudioEffectName = [] {
    const int32_t i = ToolRun.RunningToolIndex;
    return i >= 1 && i <= int32_t(ToolCatalogueVars.ToolCatalogue.size()) ? ToolCatalogueVars.ToolCatalogue[size_t(i - 1)].Name : std::string();
  };
  UndoHooks.ClearGuitarStepping = &ClearGuitarStepping;
  InstallSongUndoParts();
}

// Every slot of the song saver: its dialogs, its disk checks, and the writers
// of the other types, each handing on what it does not write.
// After a song saved without error its regions point into the saved file;
// with audio in the song the recovery copy, which names the region files
// just erased, goes too.
void BindSavedSongAudio(const std::string& songFile) {
  RebindAudioEventsToSavedSong(songFile);
  if (SeqAnyAudioTrackHasData()) std::remove(RecoverySongPath().c_str());
}

void InstallSaveSongHooks() {
  SaveSongHooks.SaveFileDialog = &SongSaveDialog;
  SaveSongHooks.MoveToTrash = [](const std::string& path) { return QFile::moveToTrash(QString::fromStdString(path)); };
  SaveSongHooks.UpdateTitleAndPunchState = &UpdateMainTitle;
  SaveSongHooks.RunRemapKarDialog = [] { return RunRemapKarDialog(false); };
  SaveSongHooks.EnoughDiskSpaceForSave = &EnoughDiskSpaceForSave;
  SaveSongHooks.KeepRegionsOutsideFile = &KeepUndoAndClipboardRegionsOutsideFile;
  SaveSongHooks.RebindAudioEventsToSavedSong = &BindSavedSongAudio;
  PassNonXmlSaveTypesTo(&SaveOtherTypeAsAudio);
  PassNonAccompanimentSaveTypesTo(&SaveOtherTypeWithXml);
  SaveSongHooks.SaveOtherType = &SaveOtherTypeWithAccompaniment;
}

void InstallSongFileServices() {
  InstallSaveSongHooks();
  InstallSongFileHooks();
  FileDialogHooks.OpenFile = [](const std::string& ext, const std::string& filter, const std::string& title) {
    std::string chosen;
    return OpenFileDialogEx(ext, filter, title, chosen, MainForm());
  };
  FileDialogHooks.SaveFile = [](const std::string& ext, const std::string& filter, const std::string& title) {
    std::string chosen;
    return SaveFileDialogEx("", ext, FilterExtensions(filter), filter, title, MainForm(), true, chosen);
  };
}

// The Tempo Map and Meter Map windows.
void InstallTempoAndMeterWindows() {
  RegisterStandingWindow(TStandingWindow::TempoMap, [](TMainForm*) -> QWidget* { return new TTempoWindow(); });
  RegisterStandingWindow(TStandingWindow::MeterMap, [](TMainForm*) -> QWidget* { return new TMeterWindow(); });
}

// Options-record word beside the style button's mode: the width of the
// Mixer's bus panels right of its splitter at the last close (0 keeps the
// Mixer's own width).
constexpr uint32_t kMixerSplitterWidthOption = 10297;

// The Mixer, a standing child window.
void InstallMixerWindow() {
  RegisterStandingWindow(TStandingWindow::Mixer, [](TMainForm*) -> QWidget* {
    auto* mixer = new TNewMixerForm();
    MixerHandle = mixer->Handle();
    if (const int16_t stored = MainOptions.GetSmallInt(kMixerSplitterWidthOption); stored > 0)
      mixer->PlaceSplitterForBusWidth(stored);
    QObject::connect(mixer, &QObject::destroyed, [] {
      MixerHandle = NullWindow;
    });
    return mixer;
  });
  // "Del." keeps the selected tracks' events and audio in one undo level.
  MixerEventHooks.TakeDeleteUndo = [] {
    if (!AddUndoLevel(27, false, 0)) return false;
    if (SaveAudioTracksUndo(false, false, false)) return true;
    if (AudioUndoHooks.TakeBackFailedLevel) AudioUndoHooks.TakeBackFailedLevel();
    return false;
  };
  // The strips' hints name the plug-ins of a group's slots.
  MixerBusHooks.TrackPluginNames = &GetTrackPluginNames;
  MixerBusHooks.EditLabelText = &RunStringEditDialog;
  MixerBusHooks.Panic = [] {
    if (TMainForm* f = MainForm()) f->PanicButtonClick();
  };
  MixerBusHooks.StartAudioLatencyWait = &StartAudioLatencyWait;
  TNewMixerForm::EditVolumeAndTrim = &EditVolumeAndTrim;
  TNewMixerForm::SendAudioWinMsg = &SendToAudioEditWindows;
  TNewMixerForm::UpdateControlSurface = &TranzportUpdateDisplay;
}

namespace {

// A skin's pictures for the Tracks window's image controls: with
// "ButtonNameHints.Yes" in the program folder each control's hint is its
// component name; with that file or a language module, a picture
// "embedded/<name>.bmp" replaces the control's own face.
void LoadTracksWindowEmbeddedImages(TArrangerWindow* w) {
  const bool nameHints = QFileInfo::exists(QString::fromStdString(ProgramFolderPath() + "ButtonNameHints.Yes"));
  if (!nameHints && LanguageCode == 0) return;
  for (const char* name : {"DropStationImage", "TrImage3", "TrLMDSpeedButton1", "NewSoloButton", "TrLMDSpeedButton3",
                           "TrLMDSpeedButton4", "TrLMDSpeedButton5", "TrLMDSpeedButton6", "TrLMDSpeedButton7",
                           "TrLMDSpeedButton8", "TrLMDSpeedButton9"}) {
    QWidget* c = w->findChild<QWidget*>(QString::fromLatin1(name));
    if (!c) continue;  // a control this window does not have
    if (nameHints) c->setToolTip(c->objectName());
    const std::string path = EmbeddedImagePath(name, LanguageCode, ProgramFolderPath(), ResourceFolderPath());
    QPixmap picture;
    if (!QFileInfo::exists(QString::fromStdString(path)) || !picture.load(QString::fromStdString(path))) continue;
    if (auto* label = qobject_cast<QLabel*>(c)) {
      label->setPixmap(picture);
    } else if (auto* button = qobject_cast<QToolButton*>(c)) {
      button->setIcon(QIcon(picture));
      button->setIconSize(picture.size());
    }
  }
}

}  // namespace

// The Tracks window: the standing window created first, the location update
// of the main timer, the program's one track-change notice.
void InstallTracksWindow() {
  RegisterStandingWindow(TStandingWindow::Tracks, [](TMainForm*) -> QWidget* {
    auto* w = new TArrangerWindow();
    LoadTracksWindowEmbeddedImages(w);
    TracksWindowHandle = w->Handle();
    QObject::connect(w, &QObject::destroyed, [] { TracksWindowHandle = NullWindow; });
    // The displays moved: the Tracks window redraws at the position.
    FollowSongNotices(w, [wnd = w->Handle()](const TSongNotice& n) {
      if (n.Kind == kNoticePositionShown) PostMessage(wnd, WM_USER + 3, 0, 0);
    });
    return w;
  });
  // The Mixer's strips pop up the Tracks window's track menu.
  TMixerStripFrame::PopupTrackMenu = [](int track, QPoint global) {
    if (auto* w = dynamic_cast<TArrangerWindow*>(ArrangerView)) w->PopupMixerTrackMenu(track, global);
  };
  TMixerStripFrame::PopupAuxMenu = [](int track, int send, QPoint global) {
    if (auto* w = dynamic_cast<TArrangerWindow*>(ArrangerView)) w->PopupAuxMenu(track, send, global);
  };
  ChildWindowOps.TracksUpdateLocation = [] {
    if (ArrangerView) ArrangerView->UpdateLocation();
  };
  AdjustTrackInfoSpacingHook = [] {
    if (TArrangerWindow::Instance) TArrangerWindow::Instance->AdjustTrackInfoSpacing(true);
  };
  // Without the window a change still reaches the MIDI output and the mixer.
  TrackNoticeHooks.NotifyArrangerThatTrkInfoChanged = [](int32_t track, int32_t code) {
    if (ArrangerView) {
      ArrangerView->NotifyArrangerThatTrkInfoChanged(track, code);
      return;
    }
    SendTrackMixerChange(track, code);
    if (MixOut.NewMixerView) MixOut.NewMixerView->UpdateATrackGUISingleValue(track, code);
  };
  ArrangerServices.RefreshTrackSheet = [] {
    if (TrackSheetHandle != NullWindow) SendMessage(TrackSheetHandle, WM_USER + 1, 0, 0);
  };
  ArrangerServices.RefreshBarsWindow = [] {
    if (BarsWindowHandle != NullWindow) SendMessage(BarsWindowHandle, WM_USER + 1, 0, 0);
  };
  ArrangerServices.RefreshChordsWindow = [] {
    if (CopyChordsOpts.ChordsWindowHandle != NullWindow) SendMessage(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1, 0, 0);
  };
  ArrangerServices.MainWindowMessage = [](uint32_t msg, WPARAM wParam, bool post) {
    if (MainWindowHandle == NullWindow) return;
    if (post) PostMessage(MainWindowHandle, msg, wParam, 0);
    else SendMessage(MainWindowHandle, msg, wParam, 0);
  };
  ArrangerServices.OpenTrackEditor = [](int kind) {
    static constexpr TEditWindowKind kKinds[] = {TEditWindowKind::PianoRoll, TEditWindowKind::Staff,
                                                 TEditWindowKind::AudioEdit};
    if (TMainForm* f = MainForm(); f && kind == 2) f->MenuAudioEditWindowClick();
    else if (f && kind >= 0 && kind < 2) f->OpenEditWindow(kKinds[kind]);
  };
  ArrangerServices.SendAudioWinMsg = &SendToAudioEditWindows;
  ArrangerServices.ProgramClosing = [] { return MainWin.ClosingDown; };
  ArrangerServices.LoadDroppedFile = [](const std::string& name) {
    LoadAFile(name, false, true, true);
    return LastLoadSucceeded && ChooseLoadPath(name) == TLoadPath::Midi ? static_cast<int>(SmfReaderVars.MIDIFileFormat) : -1;
  };
  ArrangerServices.SaveAudioTrackAsWave = [](const std::string& fileName) {
    return SaveAudioTrackAsWave(fileName, true, true, false);
  };
  ArrangerServices.EncodeWaveFile = &EncodeWaveFile;
  ArrangerServices.MixdownSongToWave = [](const std::string& fileName, bool rangeOnly, const std::string& caption) {
    std::string out;
    return MixdownSongToAudioFile(false, false, false, out, rangeOnly, caption, fileName);
  };
  ArrangerServices.SoloMatchingInstrumentTracks = &SoloMatchingInstrumentTracks;
  ArrangerServices.AutoConvertMidiTrackToAudioTrack = &AutoConvertMidiTrackToAudioTrack;
  ArrangerServices.TriggerMainMenuItem = &TriggerMainMenuItem;
  ArrangerServices.ShowPluginGroup = [](int32_t, int32_t group) { ShowHostOn(group); };
  ArrangerServices.SynthMenuEntries = &SynthMenuEntriesFor;
  ArrangerServices.ChooseSoftSynth = &ChooseSoftSynthForTrack;
}

}  // namespace

// The piano roll: its factory in the edit-window registry (on the current
// track), the move to the playback position and the closing notice.
void InstallPianoRollWindow() {
  RegisterEditWindow(TEditWindowKind::PianoRoll, [](TMainForm*) -> QWidget* {
    // A window setup being applied names the track of the next window.
    int32_t track = Song.TrackVars && Song.TrackVars->CurrentTrack >= 1 ? Song.TrackVars->CurrentTrack : 1;
    if (WindowLayoutVars.NextWindowPlacement.Width != 0 && WindowLayoutVars.NextWindowPlacement.Track >= 1 && WindowLayoutVars.NextWindowPlacement.Track <= kSongTrackCount)
      track = WindowLayoutVars.NextWindowPlacement.Track;
    return new TPianoRoll(track);
  });
  EditWindowLauncher(TEditWindowKind::PianoRoll).Open = [] {
    return MainForm() ? MainForm()->OpenEditWindow(TEditWindowKind::PianoRoll) : nullptr;
  };
  EditWindowLauncher(TEditWindowKind::PianoRoll).KindValue = [](QWidget* w) -> int32_t {
    auto* roll = qobject_cast<TPianoRoll*>(w);
    return roll ? roll->TrackNumber : 0;
  };
  ChildWindowOps.UpdateLocation[static_cast<int>(TEditWindowKind::PianoRoll)] = [](HWND wnd) {
    if (TPianoRoll* w = TPianoRoll::FromHandle(wnd)) w->UpdateLocation();
  };
  TPianoRoll::StopPlayback = [] {
    if (MainForm()) MainForm()->StopButtonClick();
  };
  TPianoRoll::StartPlayback = [] {
    if (MainForm()) MainForm()->PlayButtonClick();
  };
  TPianoRoll::Closed = [](HWND wnd) {
    PostMessage(MainWindowHandle, ClosingNoticeMessage(TEditWindowKind::PianoRoll), 0, static_cast<LPARAM>(wnd));
  };
}

bool AddUndoLevelNamed(uint8_t kind, int32_t track, const std::string& text) {
  UndoVars.GenericUndoText = text;
  return AddUndoLevel(kind, false, track);
}

bool SaveSongFromMainWindow() {
  if (TMainForm* f = MainForm()) return f->MenuSaveClick();
  return SaveSong();
}

void ForgetPianoRollTrackSelection() { ChildWindowsVars.LastCurrentTrackSelected = false; }

void ClearEveryPianoRollsNotes() {
  if (!MainForm()) return;
  for (HWND wnd : MainForm()->EditWindows.List(TEditWindowKind::PianoRoll).Windows)
    if (TPianoRoll* roll = TPianoRoll::FromHandle(wnd)) roll->ClearPianoRollNotes();
}

namespace {

// Every step the main window's close runs that lives above it.
void InstallCloseSteps() {
  CloseSteps.GenerationPending = &GenerationPending;
  CloseSteps.CloseSignedInAddOn = &CloseSignedInAddOnProgram;
  CloseSteps.CloseGeneratorWindow = &CloseGeneratorWindow;
  CloseSteps.DestroyPluginHost = &DestroyPluginHost;
  CloseSteps.SaveJukeboxSession = &SaveJukeboxSession;
  // Audio harmonies: their temporary files go when the main window closes.
  CloseSteps.DeleteHarmonyTempFiles = &DeleteHarmonyTempFiles;
  CloseSteps.ReleaseJoystick = &ReleaseJoystick;
  CloseSteps.StoreCommentsVisible = [] { MainOptions.SetBool(kOptCommentsWindowShown, CommentWindowVisible()); };
  CloseSteps.StoreMixerSplitter = [] {
    if (MixerHandle == NullWindow || !MainForm()) return;
    if (auto* mixer = dynamic_cast<TNewMixerForm*>(MainForm()->StandingWindow(TStandingWindow::Mixer)))
      MainOptions.SetSmallInt(kMixerSplitterWidthOption, static_cast<int16_t>(mixer->BusPanelWidth()));
  };
  CloseSteps.CloseVuWindow = &CloseVuWindowAtClose;
  CloseSteps.RememberAddOnName = &RememberAddOnName;
  CloseSteps.ClearVuWindowOpen = &ClearVuWindowOpen;
  CloseSteps.StoreTrackSheetWidths = &StoreTrackSheetWidths;
  CloseSteps.DeleteLyricsFont = &TLyricsWindow::DeleteLyricFont;
  CloseSteps.StopAudioEngine = &ShutdownAudioEngine;
}

// What a click on a flash message that offers one does.
void InstallAlertActions() {
  // The song generation preference: Vivoparts take the song's tempo.
  SetAlertActionHandler(kAlertActionTempoSubstitution, [] { SetGenOptNumber(TGeneratorOption::AutoVivopartTempo, 1); });
  // ASIO Always On, with the driver streaming again (other drivers: nothing).
  SetAlertActionHandler(kAlertActionAsioAlwaysOn, [] {
    if (MainOptions.GetByte(MainOpt::AudioDriver) != 1) return;
    if (AsioDrv.AsioRunning.load()) StopAsio();
    MainOptions.SetBool(MainOpt::AsioOption944, true);
    StartAsioDriver();
  });
}

}  // namespace

void InstallProgramHooks() {
  // A write past the file-size limit fails with EFBIG, reported like a full
  // disk, instead of ending the program with the song unsaved.
  std::signal(SIGXFSZ, SIG_IGN);
  InstallQtMessagePump();
  RegisterNotationSettings();
  RegisterWebAddressSettings();
  RegisterCrashReportSettings();
  InstallProgramServices();
  InstallTransportServices();
  InstallSettingsHooks();
  InstallAlertActions();
  InstallEditingServices();
  EditRefreshHooks.RefreshAfterEdit = &RefreshWindowsAfterEdit;
  InstallSongFileServices();
  InstallTempoAndMeterWindows();
  InstallTracksWindow();
  InstallPianoRollWindow();
  InstallMixerWindow();
  InstallPluginHost();
  InstallPluginHostHooks();
  InstallSoftSynthScheduleHooks();
  InstallCloseSteps();
  InstallEditCommandHooks();
  InstallSongClipboardCommands();
  InstallAudioUndo();
  InstallFileCopyProgressWindow();
  InstallCopyWaitWindow();
  InstallOverviewProgressWindow();
  BarMarkerHooks.DebugMode = [] { return DebugMode; };
  BarMarkerHooks.ChordSheetWindow = [] { return CopyChordsOpts.ChordsWindowHandle; };
  InstallTimeStretch();
  InstallDriverSetupHooks();
  InstallEventListWindows();
  InstallInstrumentsAndSysex();
  InstallAudioImport();
  InstallLoadFileHooks();
  InstallStaffViewWindow();
  InstallStaffWindowHooks();
  InstallStaffEditing();
  InstallNotationPrinting();
  InstallLyricsWindows();
  InstallJukebox();
  InstallAudioEditWindow();
  InstallMixdown();
  InstallMusicXmlFileTypes();
  InstallMusicXmlExportHooks();
  InstallPreferences();
  InstallTrackMenusAndNodes();
  InstallMainWindowServices();
  InstallBarsAndDrumTools();
  // The audio harmonies command (main_form_harmony.cpp).
  InstallAudioHarmonies();
  InstallPerformanceWindows();
  // The accompaniment program: its song files, the request cycle, the melody and soloist dialog.
  InstallAccompaniment();
  InstallGeneration();
  // Audio drum tracks (after the generation: the dialog takes its menu item).
  InstallAudioDrums();
  InstallGeneratedAudioHooks();
  InstallGenerationSettings();
  // The chord sheet (main_form_chords.cpp).
  InstallChordsWindow();
  // The chord interpreter: the chord sheet's wizard commands, and songs
  // loaded without chords.
  InstallChordWizard();
  // Chords detected from audio (main_form_chordscope.cpp).
  InstallChordscope();
  // The guitar fretboard (main_form_guitar.cpp).
  InstallGuitarWindow();
  InstallAudioTools();
}

}  // namespace vx
