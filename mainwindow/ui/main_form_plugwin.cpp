// The main window's side of the plug-in host window: the window itself
// (created hidden at start-up), the menu commands that open it on a group,
// the Tracks window's and the preferences' ways into it, and the notice of a
// plug-in excluded at start-up because it killed the last run while loading.
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <cctype>

#include "audioengine/wave_in_record.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/song_texts.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/window_handles.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/addon_interface.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/main_form_plugwin.h"
#include "mainwindow/ui/main_form_services.h"
#include "mainwindow/window_layout.h"
#include "mixer/addon_launcher.h"
#include "mixer/mixer_output.h"
#include "mixer/ui/new_mixer_form.h"
#include "mixer/ui/select_dll_dialog.h"
#include "platform/ipc.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "plugins/plugin_choice.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_host_install.h"
#include "plugins/plugin_list.h"
#include "plugins/transform_graph.h"
#include "plugins/ui/dx_plugin_host_form.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/master_tuning.h"
#include "settings/window_positions.h"
#include "setup/ui/preferences_dialog.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

std::string PlugWinTextOr(int id, const char* fallback) {
  // The designed English text unless the catalogue holds the message.
  const std::string s = MessageIdHeld(static_cast<uint16_t>(id)) ? PS(id) : std::string();
  return s.empty() ? fallback : s;
}

}  // namespace

// The add-on chosen in the settings file: the Transport menu's Run item names
// it in brackets, and the Mixer's run button shows its file name (its other
// button the add-on's kind).
void ShowMixerDllName(const std::string& file) {
  if (file.empty()) return;
  ShowAddOnName(file, file.substr(file.find_last_of('/') + 1));
}

// The Transport menu's Run item and the Mixer's run button name the add-on,
// the Mixer's choice button its kind.
void ShowAddOnName(const std::string& file, const std::string& base) {
  if (TMainForm* f = MainForm(); f && f->MenuRunDLLorEXE)
    f->MenuRunDLLorEXE->setText(QString::fromStdString(PlugWinTextOr(5886, "Run .DLL or .EXE") + "  [" + base + "]"));
  for (QWidget* w : QApplication::allWidgets()) {
    auto* mixer = dynamic_cast<TNewMixerForm*>(w);
    if (!mixer) continue;
    if (auto* run = mixer->findChild<QAbstractButton*>("RunDllButton")) run->setText(QString::fromStdString(base));
    if (auto* dll = mixer->findChild<QAbstractButton*>("DllButton"))
      dll->setText(QString::fromStdString(AddOnKindCaption(file)));
  }
}

namespace {

bool CurrentTrackIsMidi(int& t) {
  t = Song.TrackVars && Song.TrackVars->CurrentTrack >= 1 && Song.TrackVars->CurrentTrack <= 48 ? Song.TrackVars->CurrentTrack : 1;
  return !Song.TrackVars || Song.TrackVars->TrackType[t] <= 1;
}

}  // namespace

void RememberAddOnName() {
  if (!Addons.CurrentAddOnPath.empty()) MixerDLLName = Addons.CurrentAddOnPath;
}

void ShowHostOn(int g) {
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  if (!w) return;
  // Showing the window loads the group's plug-ins, seconds at times: the
  // wait cursor shows from the click on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  struct TRestoreCursor {
    ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  w->ShowHidePluginHost(g);
  // A second call only shows: the window stays open when the first hid it.
  w->ShowHidePluginHost(-2);
}

namespace {

void InstallAddOnLauncher(QWidget* owner) {
  static QWidget* s_owner = nullptr;
  s_owner = owner;
  AddOnLauncherHooks.ProgramSignedIn = [] { return AddonIf.AddOnSignedIn && AddonIf.AddOnPid > 0; };
  AddOnLauncherHooks.CloseSignedInWindow = [] {
    if (CloseAddOnWindows()) WaitDispatchingMessages(1000);
  };
  AddOnLauncherHooks.RaiseSignedInWindow = [] {
    for (const TTopLevelWindow& w : EnumTopLevelWindows())
      if (w.Pid == AddonIf.AddOnPid) return true;
    return false;
  };
  AddOnLauncherHooks.SelectDLL = [] {
    EnsureFolder(AddOnFolderPath());
    // The Mixer owns the chooser when it is open.
    QWidget* owner = s_owner;
    if (TMainForm* f = MainForm())
      if (QWidget* mixer = f->StandingWindow(TStandingWindow::Mixer); mixer && mixer->isVisible()) owner = mixer;
    std::string line;
    if (!RunSelectDllDialog(owner, line)) return false;
    if (!line.empty()) ShowAddOnName(Addons.CurrentAddOnPath, line);
    return true;
  };
  AddOnLauncherHooks.CurrentChannel = [] {
    const int t = Song.TrackVars && Song.TrackVars->CurrentTrack >= 1 ? Song.TrackVars->CurrentTrack : 1;
    return static_cast<int32_t>(TrackMidiChannel(t));
  };
  AddOnLauncherHooks.CurrentOutHandle = []() -> intptr_t {
    if (!PortVars || PortVars->OutPortCount == 0 || !Song.TrackVars) return 0;
    const int t = Song.TrackVars->CurrentTrack >= 1 && Song.TrackVars->CurrentTrack <= 48 ? Song.TrackVars->CurrentTrack : 1;
    const int port = std::min<int>(PortVars->OutPortCount, std::max<int>(1, GetTrackOutputPort(t)));
    return static_cast<intptr_t>(PortVars->OutHandle[port]);
  };
  AddOnLauncherHooks.ReleaseAudioInputForTuner = [] {
    // The tuner reads the audio input itself: the program lets go of it.
    const bool running = Song.Switches && Song.Switches->ClockRunning.load();
    if (WaveInDevicesOpen() && !running) {
      StopWaveIn();
      WaitDispatchingMessages(1000);
    }
  };
  AddOnLauncherHooks.MainWindow = static_cast<intptr_t>(MainWindowHandle);
}

}  // namespace

namespace {

// The path of an add-on of the add-on folder by its "$" name; a missing one
// is named in a message and gives "".
std::string InstalledAddOn(const std::string& name) {
  const std::string path = FindAddOnByName(name);
  if (path.empty()) ErrorStringMessageBox(PS(339) + " " + AddOnFolderPath() + name);
  return path;
}

// Starts an add-on program of the add-on folder and gives it half a second
// to sign in.
void StartAddOnProgram(const std::string& path) {
  LaunchAddOn(path, false, false, false);
  WaitDispatchingMessages(500);
}

}  // namespace

// The tuner: the add-on "$TUNER" of the add-on folder.
void TunerButtonClick() {
  const std::string path = InstalledAddOn("$TUNER");
  if (path.empty()) return;
  // The VU meters window gives up the audio input the tuner listens to.
  if (Leds.VUWindowOpen && Leds.LevelMeters && Leds.LevelMeters->VUWindow) {
    Leds.LevelMeters->VUWindow->close();
    if (!WaveInMonitorWanted()) WaitDispatchingMessages(1000);
  }
  StartAddOnProgram(path);
}

// The MIDI monitor and drum add-on programs of the tool bar's MIDI group.
void StartNamedAddOn(const std::string& name) {
  const std::string path = InstalledAddOn(name);
  if (!path.empty()) StartAddOnProgram(path);
}

// "Open DirectX/VST Plugins Configuration...": group 49 for a MIDI track, else the track's own group.
void DxPluginsButtonClick() {
  int t = 1;
  ShowHostOn(CurrentTrackIsMidi(t) ? 49 : t);
}

// "Open DXi/VSTi Synth Panel Configuration...": the synth group of the track's port.
void DXiSynthButtonClick() {
  int t = 1;
  const bool midi = CurrentTrackIsMidi(t);
  const int port = midi ? GetTrackOutputPort(t) : 0;
  ShowHostOn(midi && port > 16 && port <= 32 ? port + 50 : 82);
}

static void RefreshMixerBusEffects(int g);

namespace {

// "All Synth Slots are Filled..." (or "select the slot...") and a menu of the
// sixteen soft-synth slots by their port names; the chosen group, -1 on Esc.
int SelectSlotToReplace(bool showFullMessage) {
  OKMessageBox(showFullMessage ? PlugWinTextOr(3182, "All Synth Slots are Filled.  When the menu pops up, you can choose a "
                                              "slot to overwrite with a new synth, or you can press ESC to cancel.")
                               : PlugWinTextOr(3183, "When the menu pops up, select the slot you want the synth to be "
                                              "loaded into. (or press ESC to Cancel)"));
  QMenu menu;
  menu.setObjectName("SelectSlotToReplaceMenu");
  for (int g = 67; g <= 82; ++g) menu.addAction(QString::fromStdString(Ini.OutputPortNames[g - 50]))->setData(g);
  int chosen = -1;
  QObject::connect(&menu, &QMenu::triggered, [&chosen](QAction* a) { chosen = a->data().toInt(); });
  menu.exec(QCursor::pos());
  WaitDispatchingMessages(100);
  return chosen;
}

}  // namespace

// The Tracks window's soft-synth menus: the synth of the entry's tag for the track.
bool ChooseSoftSynthForTrack(int32_t track, int32_t tag, bool specificSlot) {
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  if (!w || !DXPluginHostForm || !Song.TrackVars || track < 1 || track > 48) return false;
  auto showSlot = [w](int g) {
    w->TrackNameCombo->setCurrentIndex(g - 1);
    w->TrackNameComboChange();
  };
  // A slot that holds the synth already is taken as it is.
  if (tag <= 1000000 && !specificSlot)
    for (int g = 67; g <= 82; ++g)
      if (GetPluginComboIndex(g, 1) == tag) {
        showSlot(g);
        Song.TrackVars->Port[track] = static_cast<uint8_t>(g - 50);
        return true;
      }
  int slot = -1;
  if (!specificSlot)
    for (int g = 67; g <= 82 && slot < 0; ++g)
      if (GetPluginComboIndex(g, 1) == 0) slot = g;
  if (slot < 0) slot = SelectSlotToReplace(!specificSlot);
  if (slot < 67 || slot > 82) return false;
  if (tag > 1000000) {
    showSlot(slot);
    tag = w->AddNewVSTPlugin(0, true);
    if (tag < 0) {
      OKMessageBox(PlugWinTextOr(3391, "VST Plugin was not loaded, either due to canceling or loading a NON VSTi-DLL."));
      return false;
    }
  }
  // No synth is swapped under the running transport.
  bool replay = false;
  if (Song.Switches && Song.Switches->ClockRunning.load()) {
    if (Song.Switches->Recording && !YesNoMessageBox(PlugWinTextOr(3184, "Can't load plugin while recording.  Okay to stop "
                                                             "recording now?")))
      return false;
    replay = !Song.Switches->Recording;
    StopPlayback(true);
    WaitDispatchingMessages(100);
  }
  Song.TrackVars->Port[track] = static_cast<uint8_t>(slot - 50);
  w->LoadAPlugin(slot, 1, tag);
  if (replay) StartPlayback();
  return true;
}

std::vector<TSynthMenuEntry> SynthMenuEntriesFor(const std::string& currentName) {
  std::vector<TSynthMenuEntry> out;
  int n = 0;
  for (const TPluginMenuEntry& e : PluginMenuEntries(true, currentName, n)) out.push_back({e.Caption, e.Tag, e.Checked});
  return out;
}

// WM_USER+111: a plug-in of the group changed. The track's effect buttons in
// the Mixer and the Tracks window follow; a changed soft synth gets the master
// tuning again.
void PluginGroupsChanged() {
  if (TDXPluginHostForm::Instance) TDXPluginHostForm::Instance->GroupsChanged();
}

void HidePluginHostWindow() {
  if (TDXPluginHostForm::Instance) TDXPluginHostForm::Instance->ShowHidePluginHost(-1);
}

void ShowMixerEffectsState() {
  if (auto* mixer = dynamic_cast<TNewMixerForm*>(MixOut.NewMixerView)) mixer->UpdateAllStrips();
}

void RestartMidiInputAfterDriverSetup() {
  if (Addons.AddOnMidiBufferEnabled || MainOptions.GetBool(MainOpt::RestartMidiInputAfterSetup)) RestartMidiInput();
}

void RedrawMixerStrips() {
  if (auto* mixer = dynamic_cast<TNewMixerForm*>(MixOut.NewMixerView)) {
    mixer->CalcWindowSizes();
    mixer->UpdateAllStrips();
    mixer->update();
  }
}

void UpdateTracksControllers() {
  if (TArrangerWindow::Instance) TArrangerWindow::Instance->UpdateAllControllerValues();
}

void ResetPluginSlotsToDefault() {
  if (DXPluginHostForm) DXPluginHostForm->ResetTGGAryToDefault();
  if (TDXPluginHostForm::Instance && TDXPluginHostForm::Instance->isVisible())
    TDXPluginHostForm::Instance->UpdatePlugControlPanel();
}

void TMainForm::EffectsChanged(int group) {
  if (group >= 1 && group <= 48) {
    if (TracksWindowHandle != NullWindow) SendMessage(TracksWindowHandle, WM_USER + 10, static_cast<WPARAM>(group), 0);
    if (MixOut.NewMixerView) MixOut.NewMixerView->UpdateATrackGUISingleValue(group, kMixEffects);
  }
  RefreshMixerBusEffects(group);
  if (group > 66) SendMasterTuning(MainOptions.GetSmallInt(MainOpt::MasterTuning), true);
  Song.SongModified = true;
}

// The effect button of the Mixer's output (51-66) or aux (49-50, 83-88) strip of a group.
static void RefreshMixerBusEffects(int g) {
  auto* mixer = dynamic_cast<TNewMixerForm*>(MixOut.NewMixerView);
  if (!mixer) return;
  if (g >= 51 && g <= 66) SendMessage(mixer->Handle(), WM_USER + 11, static_cast<WPARAM>(g - 1), 0);
  if ((g >= 49 && g <= 50) || (g >= 83 && g <= 88))
    SendMessage(mixer->Handle(), WM_USER + 12, static_cast<WPARAM>(g - 1), 0);
}

// The main timer's plug-in step: idle time for the host window once its next
// idle time has passed.
void TMainForm::PostPluginHostIdle() {
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  if (w && w->Handle() != NullWindow && w->VstIdleDue()) PostMessage(w->Handle(), WM_USER + 99, 0, 0);
}

QWidget* TMainForm::PluginHostWindow() const { return TDXPluginHostForm::Instance; }

// Start-up: the soft-synth trim kept at the last end goes to soft synth 16
// (else the current one is kept), and the window shows again on its last
// group at its remembered place when it was shown at the last end.
void TMainForm::ReopenPluginHostWindow() {
  const double kept = MainOptions.GetDouble(MainOpt::SoftSynth16TrimDB);
  if (DXPluginHostForm) {
    if (kept != -9999.0) DXPluginHostForm->SetDXiTrimDB(16, kept);
    else MainOptions.SetDouble(MainOpt::SoftSynth16TrimDB, DXPluginHostForm->GetDXiTrimDB(16));
  }
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  if (!w || MainOptions.GetByte(MainOpt::PluginHostVisible) == 0) return;
  // The first showing records where it lands: the remembered place goes first.
  const WindowPlacementRec place = WinPos.WindowPlacements[WinSlot::PluginHost];
  w->ShowHidePluginHost(-2);
  WinPos.WindowPlacements[WinSlot::PluginHost] = place;
  PlacePluginHostWindow();
}

void TMainForm::PlacePluginHostWindow() {
  TDXPluginHostForm* w = TDXPluginHostForm::Instance;
  if (!w || !w->isVisible()) return;
  WindowPlacementRec rec = WinPos.WindowPlacements[WinSlot::PluginHost];
  if (rec.Width == 0) return;
  rec.State = rec.Active = 0;
  // The place is remembered; the size follows the shown slot's editor.
  rec.Width = w->width();
  rec.Height = w->height();
  SetWindowPlacementRec(w, rec, false);
}

// Program end: the soft-synth trim of synth 16 and whether the window shows.
void TMainForm::StorePluginHostOptions() {
  if (!DXPluginHostForm || !TDXPluginHostForm::Instance) return;
  MainOptions.SetDouble(MainOpt::SoftSynth16TrimDB, DXPluginHostForm->GetDXiTrimDB(16));
  // Hidden only because the program is minimised, it still counts as shown.
  const bool shown = TDXPluginHostForm::Instance->isVisible() || PluginHostHiddenWithApp;
  MainOptions.SetByte(MainOpt::PluginHostVisible, shown ? 1 : 0);
  PluginHostHiddenWithApp = false;
}

void TMainForm::BuildPluginWindowMenus() {
  auto* host = new TDXPluginHostForm(this);
  host->hide();
  // After a plug-in change the track's effect button shows whether it holds plug-ins.
  PluginWindowHooks.PluginChanged = [](int g, int slot) {
    if (MainWindowHandle != NullWindow)
      PostMessage(MainWindowHandle, WM_USER + 111, static_cast<WPARAM>(g), static_cast<LPARAM>(slot));
  };
  TNewMixerForm::ShowPluginHostOnGroup = &ShowHostOn;
  TNewMixerForm::PlacePluginHostWindow = [] {
    if (TMainForm* f = MainForm()) f->PlacePluginHostWindow();
  };
  PluginWindowHooks.Slot1Changed = [](int g) {
    if (g >= 1 && g <= 48 && TracksWindowHandle != NullWindow)
      SendMessage(TracksWindowHandle, WM_USER + 10, static_cast<WPARAM>(g), 0);
    if (g >= 1 && g <= 48 && MixOut.NewMixerView) MixOut.NewMixerView->UpdateATrackGUISingleValue(g, kMixEffects);
    if (g >= 67 && g <= 82 && TracksWindowHandle != NullWindow) SendMessage(TracksWindowHandle, WM_USER + 1, 0, 0);
    RefreshMixerBusEffects(g);
  };
  // While the window has the keyboard the single-key transport shortcuts are off.
  PluginWindowHooks.ActiveChanged = [](bool active) {
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 110, active ? 1 : 0, 0);
  };
  PluginWindowHooks.StorePlacement = [this](QWidget* w) {
    GetWindowPlacementRec(w, WinPos.WindowPlacements[WinSlot::PluginHost], true);
  };
  PluginWindowHooks.TransportRunning = [] { return Song.Switches && Song.Switches->ClockRunning.load(); };
  LoadLv2BundleFolders();
  InstallAddOnLauncher(this);

  WindowMenu->addSeparator();
  MenuOpenDXWindow = WindowMenu->addAction(QString::fromStdString(PlugWinTextOr(3187, "Open DirectX/VST Plugins Configuration...")));
  MenuOpenDXWindow->setObjectName("MenuOpenDXWindow");
  connect(MenuOpenDXWindow, &QAction::triggered, this, [] { DxPluginsButtonClick(); });
  MenuOpenDXiWindow =
      WindowMenu->addAction(QString::fromStdString(PlugWinTextOr(3186, "Open DXi/VSTi Synth Panel Configuration...")));
  MenuOpenDXiWindow->setObjectName("MenuOpenDXiWindow");
  connect(MenuOpenDXiWindow, &QAction::triggered, this, [] { DXiSynthButtonClick(); });

  TransportMenu->addSeparator();
  MenuRunDLLorEXE = TransportMenu->addAction(QString::fromStdString(PlugWinTextOr(1210, "Run DLL or EXE")));
  MenuRunDLLorEXE->setObjectName("MenuRunDLLorEXE");
  connect(MenuRunDLLorEXE, &QAction::triggered, this, [] { CreateDlg(0); });
  ShowMixerDllName(MixerDLLName);
  // The add-on last chosen or run is the one the settings file names.
  MenuSelectDLLorEXE = TransportMenu->addAction(QString::fromStdString(PlugWinTextOr(1261, "Select DLL or EXE...")));
  MenuSelectDLLorEXE->setObjectName("MenuSelectDLLorEXE");
  connect(MenuSelectDLLorEXE, &QAction::triggered, this, [] { CreateDlg(1); });
  // The tuner is the utilities group's tool button; it has no menu item.
  MenuTuner = new QAction(this);
  MenuTuner->setObjectName("MenuTuner");
  connect(MenuTuner, &QAction::triggered, this, [] { TunerButtonClick(); });
  // The MIDI group's add-on buttons have no menu item of their own.
  for (const auto& [item, addOn] : {std::pair{"LaunchMidiMonitor", "$MIDIMON"}, std::pair{"LaunchDrumsAddOn", "$DRUMS"}}) {
    auto* launch = new QAction(this);
    launch->setObjectName(QString::fromLatin1(item));
    const std::string name = addOn;
    connect(launch, &QAction::triggered, this, [name] { StartNamedAddOn(name); });
  }

  // Without the plug-in library the host builds no groups; the user is told once.
  if (TransformGraphVars.DirectShowAvailable == 0)
    QTimer::singleShot(0, this, [] {
      CaptionedOKMessageBox(PlugWinTextOr(15030, "DirectShow Not Installed"),
                            PlugWinTextOr(15029, "The LV2 plug-in library (lilv) could not be started, so no "
                                                 "plug-ins can be used. Install the system's lilv package "
                                                 "(liblilv-0-0) with its updates."));
    });
  // A plug-in whose load killed the last run was excluded by the host's start-up.
  if (!PluginListVars.PluginExcludedAtStart.empty())
    QTimer::singleShot(0, this, [] {
      const std::string name = PluginListVars.PluginExcludedAtStart;
      PluginListVars.PluginExcludedAtStart.clear();
      CaptionedOKMessageBox(PlugWinTextOr(15028, "Plugin Not Supported"),
                            "The program ended while loading the plug-in \"" + name +
                                "\". It is now on the plug-in exclusion list and will not be loaded again.");
    });
}

// A track named by a take or an import: its plug-in group takes the name.
void PluginWindowsNoticed(const TSongNotice& n) {
  // A track's type changed: with real-time effects its plug-in group takes
  // the type's channels, and the Mixer shows the effects state.
  if (n.Kind == kNoticePluginTrackRetyped) {
    SyncTrackInputChannels();
    ShowMixerEffectsState();
    return;
  }
  if (n.Kind != kNoticePluginTrackRenamed) return;
  if (TDXPluginHostForm::Instance && n.A >= 1 && n.A <= 48)
    TDXPluginHostForm::Instance->ChangeOneTrackName(TrackNames[n.A], n.A);
}

}  // namespace vx
