// The Preferences items of the main menu, the calls the Preferences dialog
// makes into the program, and the audio format change after a song changes.
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <unistd.h>

#include <filesystem>

#include "accompaniment/generator_folders.h"
#include "accompaniment/generator_options.h"
#include "audio/base/audio_time.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audiowork/editing/audio_undo.h"
#include "core/error_box_hook.h"
#include "core/file_dialog_options.h"
#include "core/file_paths.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "editing/drums/drum_runs.h"
#include "editing/import/audio_import.h"
#include "editing/refresh_after_edit.h"
#include "editing/song_tools.h"
#include "editing/time_stretch.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/undo_history.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_lyrics.h"
#include "mainwindow/ui/main_form_plugwin.h"
#include "mainwindow/ui/main_form_print.h"
#include "mainwindow/ui/preferences_install.h"
#include "mainwindow/ui/tranzport.h"
#include "plugins/plugin_host_install.h"
#include "settings/main_options.h"
#include "settings/master_tuning.h"
#include "setup/ui/audio_device_dialogs.h"
#include "setup/ui/preferences_dialog.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/ui/tempo_calculator.h"
#include "transport/transport.h"
#include "views/performance/ui/piano_settings_dialog.h"

namespace vx {


namespace {

// Fly-by hints (tool tips) follow the option while the program runs.
class THintSwitch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    return event->type() == QEvent::ToolTip && !MainOptions.GetBool(MainOpt::FlyByHints);
  }
};

QAction* PrefsItem(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

bool SongHoldsAudio() {
  return AnyAudioTrackHasData() || ClipboardHasAudio();
}

void TrimUndoHistory(int32_t levels) {
  if (!UndoVars.UndoHistory) return;
  while (levels < UndoVars.UndoHistory->Tail) {
    const uint8_t before = UndoVars.UndoHistory->Tail;
    UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
    if (UndoVars.UndoHistory->Tail >= before) break;
  }
  UndoVars.UndoHistory->UpdateUndoMenus();
}

}  // namespace

void TMainForm::BuildPreferencesMenus() {
  OptionsMenu->addSeparator();
  QAction* tabbed = PrefsItem(OptionsMenu, "MenuTabbedPreferences", tr("&Preferences..."));
  connect(tabbed, &QAction::triggered, this, [] { ShowPreferences(-1); });
  QMenu* prefs = OptionsMenu->addMenu(tr("Preferences"));
  prefs->menuAction()->setObjectName(QStringLiteral("PrefsPopup"));
  connect(PrefsItem(prefs, "Preferences1", tr("Preferences...")), &QAction::triggered, this,
          [] { ShowPreferences(kPrefGeneral); });
  connect(PrefsItem(prefs, "AudioSettings1", tr("Audio Settings...")), &QAction::triggered, this,
          [] { ShowPreferences(kPrefAudio); });
  connect(PrefsItem(prefs, "MIDISettings1", tr("MIDI Settings...")), &QAction::triggered, this,
          [] { ShowPreferences(kPrefMidi); });
  // The accompaniment program's folders: asked again even when the user
  // chose not to see the dialog, and nothing derived over what is set.
  connect(PrefsItem(prefs, "PathsforHNandVivoparts1", tr("Paths for HN and Vivoparts...")), &QAction::triggered,
          this, [] {
            SetGenOptNumber(TGeneratorOption::NoFoldersDialog, 0);
            RunGeneratorFolders(false);
          });
  // The song generation preferences' audio drum items: the kind of drums
  // the Generate command makes and the audio drum dialog.
  QAction* drumsType = PrefsItem(prefs, "VivobeatsDrumsType1", tr("Drums Type: Vivobeats (Audio Drums)"));
  drumsType->setCheckable(true);
  connect(prefs, &QMenu::aboutToShow, drumsType,
          [drumsType] { drumsType->setChecked(GenOptNumber(TGeneratorOption::AllowVivobeats) == 1); });
  connect(drumsType, &QAction::triggered, this,
          [](bool on) { SetGenOptNumber(TGeneratorOption::AllowVivobeats, on ? 1 : 0); });
  connect(PrefsItem(prefs, "VivobeatsPreferences1", tr("Vivobeats...")), &QAction::triggered, this,
          [] { RunAudioDrumDialog(); });
  QAction* audio = PrefsItem(OptionsMenu, "MenuAudioSettings", tr("&Audio Settings..."));
  connect(audio, &QAction::triggered, this, [] { ShowPreferences(kPrefAudio); });
  // The hidden "Song Generation..." item: the Preferences on page 6.
  if (SongGeneration1) {
    SongGeneration1->setEnabled(true);
    connect(SongGeneration1, &QAction::triggered, this, [] { ShowPreferences(kPrefSmpte); });
  }
  QAction* audioPrefs = PrefsItem(OptionsMenu, "AudioPreferences1", tr("Audio Preferences..."));
  connect(audioPrefs, &QAction::triggered, this, [] { ShowPreferences(kPrefAudio); });
  // Which tempo makes a number of bars last a number of seconds.
  QAction* calc = PrefsItem(OptionsMenu, "MenuTempoCalculator", tr("&Tempo Calculator..."));
  calc->setProperty("helpContext", 49408);
  connect(calc, &QAction::triggered, this, [] { RunTempoCalculator(); });
  QAction* folder = PrefsItem(OptionsMenu, "MenuChangeDirectory", tr("Change Directory (Path)..."));
  connect(folder, &QAction::triggered, this, [] { ChangeCurrentFolder(); });
  qApp->installEventFilter(new THintSwitch(this));
}

void ChangeCurrentFolder() {
  std::string path = CurrentFolderPath();
  if (!RunStringEditDialog(path, PS(1860), 255, 0) || path.empty()) return;
  if (path.back() != '/') path += '/';
  if (path.size() > 1) path.pop_back();
  if (!SetCurrentFolder(path)) {
    ShowErrorBox(PS(1861), PS(28));
    return;
  }
  // The open and save dialogs start there.
  SetLastOpenFolderOption(path);
  SetLastSaveFolderOption(path);
}

void TMainForm::ConvertResolutionFromPreferences(int32_t ppq) {
  ChangeSongResolution(ppq);
  CheckResMenu();
  RefreshAfterEdit();
}

void ApplyAudioFormatChange() {
  TMainForm* form = MainForm();
  const bool wasEnabled = form && form->isEnabled();
  // Disabling the window takes the keyboard focus away; it goes back after.
  QPointer<QWidget> focus = QApplication::focusWidget();
  if (wasEnabled) form->setEnabled(false);
  const bool asio = MainOptions.GetByte(MainOpt::AudioDriver) == 1;
  bool restartAsio = false;
  if (asio) {
    if (AsioDrv.AsioRunning.load()) {
      StopAsio();
      restartAsio = true;
    } else {
      restartAsio = AsioAlwaysOn() && !MainWin.MainFormCreated && AsioDrv.AsioDriver != nullptr;
    }
  }
  IOBits = !asio && MainOptions.GetBool(MainOpt::Force16BitAudio) ? 16 : SongFileBits;
  // The plug-in host takes the song's track channels and formats (a new song
  // or a change of the audio settings, the mono-as-stereo option among them).
  // Under the block devices, Ctrl held keeps the host's formats as they are.
  const bool keepFormats = !asio && UiServices.KeyIsDown && UiServices.KeyIsDown(VK_CONTROL);
  ApplySongFormatToPluginHost(asio, asio ? GetAsioSampleRate() : SongSampleRate, keepFormats);
  if (restartAsio) StartAsioDriver();
  SendMasterTuning(MainOptions.GetSmallInt(MainOpt::MasterTuning), false);
  if (wasEnabled) {
    form->setEnabled(true);
    if (focus) focus->setFocus();
  }
}

void InstallPreferences() {
  // The first opening of a run shows the first page.
  LastPreferencesPage = 0;
  PreferencesHooks.StopPlayback = [] {
    if (TMainForm* f = MainForm()) f->StopButtonClick();
  };
  PreferencesHooks.Panic = [] {
    if (TMainForm* f = MainForm()) f->PanicButtonClick();
  };
  PreferencesHooks.UpdateTitle = [] {
    if (TMainForm* f = MainForm()) f->UpdateTitleAndPunchState();
  };
  PreferencesHooks.TrimUndoHistory = &TrimUndoHistory;
  PreferencesHooks.TranzportOpen = &TranzportOpen;
  PreferencesHooks.TranzportClose = &TranzportClose;
  PreferencesHooks.ConvertSongResolution = [](int32_t ppq) {
    if (TMainForm* f = MainForm()) f->ConvertResolutionFromPreferences(ppq);
  };
  PreferencesHooks.SongHoldsAudio = &SongHoldsAudio;
  PreferencesHooks.ApplyAudioFormatChange = &ApplyAudioFormatChange;
  AudioDialogHooks.ApplyAudioFormatChange = &ApplyAudioFormatChange;
  // The song's audio in another format, through the in-process converter;
  // a failure keeps the old format and audio.
  PreferencesHooks.ConvertAudioTracks = [](int32_t rate, uint8_t bits) { return ConvertSongAudioFormat(rate, bits, 1); };
  PreferencesHooks.UpdateAudioEndTick = [] {
    if (Song.TimeVars) Song.TimeVars->AudioEndTick = GetAudioEndTick();
  };
  PreferencesHooks.ResetOutputMeter = [] {
    if (TMainForm* f = MainForm(); f && f->HorzVUMeterFrame2) f->HorzVUMeterFrame2->Reset();
  };
  // The pages other windows lend: the big lyrics options, the notation and
  // lead sheet options, the piano keyboard's settings.
  PreferencesHooks.MakeLyricOptionsPage = &MakeLyricOptionsFrame;
  PreferencesHooks.CloseLyricOptionsPage = &CloseLyricOptionsFrame;
  PreferencesHooks.ShowNotationOptions = &ShowNotationOptionsOf;
  PreferencesHooks.ShowPianoSettings = &RunPianoSettingsDialog;
  // The plug-in and audio pages' switches reach the host window, the Mixer
  // and the Tracks window.
  PreferencesHooks.HidePluginHost = &HidePluginHostWindow;
  PreferencesHooks.MixerShowEffects = &ShowMixerEffectsState;
  PreferencesHooks.MixerRedraw = &RedrawMixerStrips;
  PreferencesHooks.TracksUpdateControllers = &UpdateTracksControllers;
  PreferencesHooks.ResetPluginSlots = &ResetPluginSlotsToDefault;
  PreferencesHooks.RestartMidiInputIfWanted = &RestartMidiInputAfterDriverSetup;
}

std::string ChosenAsioDriverName() {
  if (!AsioDrv.AsioDriver || AsioDrv.SelectedAsioDriverIndex < 0 || AsioDrv.SelectedAsioDriverIndex >= static_cast<int32_t>(AsioDrv.AsioDriverList.size()))
    return {};
  return AsioDrv.AsioDriverList[static_cast<size_t>(AsioDrv.SelectedAsioDriverIndex)].name;
}

}  // namespace vx
