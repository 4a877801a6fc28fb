#include "mainwindow/ui/main_form.h"
#include "accompaniment/accomp_tracks.h"
#include "core/file_paths.h"
#include "mainwindow/ui/splash_screen.h"
#include "setup/ui/position_panels.h"
#include "settings/config_file.h"
#include "mainwindow/ui/audio_tools_menus.h"
#include "mainwindow/ui/window_arrangement.h"
#include "mainwindow/ui/main_form_piano.h"
#include "mainwindow/ui/main_form_services.h"
#include "mainwindow/ui/main_window_meters.h"
#include "mainwindow/ui/tool_bars.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <thread>

#include "accompaniment/generator_folders.h"
#include "core/dialog_globals.h"
#include "core/language_setting.h"
#include "song/meter_map.h"
#include "engine/vxseq32.h"
#include "song/event_list.h"
#include "core/facility_names.h"
#include "core/flash_messages.h"
#include "core/file_helper_exchange.h"
#include "core/ui/file_helper_bridge.h"
#include "core/file_system.h"
#include "core/message_catalogue.h"
#include "plugins/ui/dx_plugin_host_form.h"
#include "song/pickup_bar.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "core/ui/message_boxes.h"
#include "core/ui/qt_core_services.h"
#include "core/ui/vx_form.h"
#include "core/window_handles.h"
#include "editing/data_filter.h"
#include "editing/undo_history.h"
#include "mainwindow/audio_work_buffers.h"
#include "mainwindow/command_line.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/ui/main_form_bars.h"
#include "mainwindow/ui/main_form_dragdrop.h"
#include "mainwindow/ui/main_form_guitar.h"
#include "mainwindow/ui/main_form_generation.h"
#include "mainwindow/ui/main_form_performance.h"
#include "views/performance/ui/live_window.h"
#include "mainwindow/ui/preferences_install.h"
#include "setup/ui/preferences_dialog.h"
#include "views/midi/ui/marker_form.h"
#include "views/midi/ui/track_sheet.h"
#include "views/tracks/ui/track_strip.h"
#include "mainwindow/recent_files.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/reset_song.h"
#include "mainwindow/single_instance.h"
#include "mainwindow/song_refresh.h"
#include "editing/refresh_after_edit.h"
#include "mainwindow/startup_services.h"
#include "platform/ipc.h"
#include "platform/devices/midi_synth.h"
#include "platform/paths.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "settings/port_setup.h"
#include "transport/position_displays.h"
#include "settings/program_start.h"
#include "settings/track_services.h"
#include "songfiles/save_song.h"
#include "songfiles/small_files.h"
#include "transport/transport.h"

namespace vx {

namespace {

TMainForm* g_mainForm = nullptr;

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool SameFileName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

void PumpMessages() {
  QApplication::processEvents();
  DispatchPostedMessages();
}

// The program's icon, drawn (an eighth note on a blue tile): the main window,
// every child window's title bar and the window list show it instead of the
// toolkit's own.
QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 32, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x4e, 0x9a));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(14, 38, 18, 13));
    p.drawRect(QRectF(28, 12, 4, 33));
    QPainterPath flag;
    flag.moveTo(32, 12);
    flag.cubicTo(36, 22, 48, 22, 46, 36);
    flag.cubicTo(44, 28, 38, 26, 32, 24);
    flag.closeSubpath();
    p.drawPath(flag);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// Hints show once the pointer has rested a second on a control.
class THintPauseStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return 1000;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

void SetHintPause() {
  QStyle* style = QApplication::style();
  if (!style || dynamic_cast<THintPauseStyle*>(style)) return;
  QApplication::setStyle(new THintPauseStyle(style->name()));
}

}  // namespace

TMainForm* MainForm() { return g_mainForm; }

const std::string& TMainForm::SongFileName() const { return CurrentSongFile; }

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  g_mainForm = this;
  setObjectName("MainForm");
  QApplication::setWindowIcon(ProgramIcon());
  ClientArea = new QMdiArea(this);
  ClientArea->setObjectName("ClientArea");
  ClientArea->setBackground(QColor(0x80, 0x80, 0x80));
  setCentralWidget(ClientArea);
  BuildMenus();
  BuildToolBarAndStatus();
  BuildTransportCommands();
  BuildEditCommands();
  BuildClickBarsMenus();
  BuildBarsAndDrumMenus(*this);
  BuildPerformanceMenus(*this);
  BuildGuitarMenus(*this);
  BuildFrameCommands();
  BuildDragDropMenus(this);
  BuildAudioRecordingCommands();
  BuildMenuTable();
  BuildToolBars();
  BuildGenerationMenus(*this);
  BuildPianoKeyboard();
  PlaceMainWindowMeters(*this);
  // Menu captions naming a Windows facility name the Linux one beside it,
  // also when a caption is set again later (language, state).
  for (QMenu* menu : findChildren<QMenu*>())
    connect(menu, &QMenu::aboutToShow, menu, [menu] {
      for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->text().isEmpty()) continue;
        const QString named = QString::fromStdString(WithLinuxFacilityNames(a->text().toStdString()));
        if (named != a->text()) a->setText(named);
      }
    });
}

TMainForm::~TMainForm() {
  // The title edit loses the focus while the children go: by then there is
  // no window to store a title into.
  if (ToolBars) ToolBars->TitleEditing = false;
  // A start-up that ended early leaves no strip pictures or sound font held.
  TTrkInfoCompositeFrame::HoldPictures(false);
  HoldSoundFontLoading(false);
  // A marker window deleted with this window's children (also one closed but
  // not yet deleted) must not tell a main window that is already gone.
  for (QObject* marker : findChildren<TMarkerForm*>()) disconnect(marker, &QObject::destroyed, this, nullptr);
  MarkerWindow = nullptr;
  MainWin.MarkersWindowHandle = NullWindow;
  if (handle_ != NullWindow) {
    WithdrawTopLevelWindow(handle_);
    UnregisterMessageTarget(handle_);
    if (MainWindowHandle == handle_) MainWindowHandle = NullWindow;
    FormDestroy();
  }
  SongRefreshHooks = TSongRefreshHooks();
  ChildWindowOps.FocusMainWindow = nullptr;
  if (g_mainForm == this) g_mainForm = nullptr;
}

bool TMainForm::FormCreate() {
  created_ = false;
  MainWin.MainFormCreated = false;
  // The built-in synthesizer reads its sound font once the start-up has
  // started what it was asked to play (a song's lead-in covers the reading).
  HoldSoundFontLoading(true);
  setWindowTitle(QString::fromUtf8(kMainWindowTitle));
  WireSelfpartSave(SaveasSelfpartselectionorwholetrack1);
  SongSettings1->setVisible(true);
  MenuAbout->setText(QStringLiteral("&About Tessarelium Pro Audio..."));

  // The handle exists before the probe, so that the probe skips this window.
  handle_ = RegisterMessageTarget(
      [this](uint32_t msg, WPARAM w, LPARAM l) -> LRESULT { return WndProc(msg, w, l); });
  MainWindowHandle = handle_;
  SetMainFormWidget(this);
  PrivateClipboardFormat = RegisterPrivateClipboardFormat();
  ResetHelperExchange();
  PublishTopLevelWindow(handle_, TitleText());
  if (FindOtherInstance(!MainFormServices.CommandLine.empty(),
                        ParseCommandLine(MainFormServices.CommandLine, QDir::currentPath().toStdString()).FileName))
    return false;

  SetHintPause();
  // Disabled until start-up has finished.
  setEnabled(false);
  move(0, 0);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->geometry();
    resize(r.width(), std::max(200, r.height() - TaskbarHeight()));
  }

  const TOSVersionRec v = ProgramVersionRecord();
  MainWin.IsNTPlatform = v.PlatformId == 2;
  MainWin.ModernWindows = MainWin.IsNTPlatform || (v.Minor >= 10 && (v.Build & 0xFFFF) >= 2183);
  MainWin.WindowsVersion = v.Major + v.Minor / 100.0;
  Ini.SysexInputBufferCount = MainWin.WindowsVersion < 3.95 ? 128 : 3;
  Ini.SysexInputBufferSize = 128;

  if (!AllocateAudioWorkBuffers()) {
    ErrorMessageBox(PS(51));
    PostMessage(handle_, WM_CLOSE, 0, 0);
    return false;
  }

  bool exportMissing = false;
  const THandshakeResult hs = TestEngineHandshake(MainFormServices.Handshake, exportMissing);
  if (exportMissing) OKMessageBox("nil");
  if (int id = HandshakeMessageId(hs)) {
    OKMessageBox(PS(id));
    return false;
  }
  if (MainFormServices.PassHandles) MainFormServices.PassHandles(handle_, NullWindow);

  LanguageCode = 0;
  if (MainFormServices.InitProgram && !MainFormServices.InitProgram()) return false;
  // The menus and tool bars were built before the start-up read the language:
  // their captions, hints and the language's embedded pictures follow it now
  // (name hints, when asked for, stay on top).
  ApplyMainFormCaptions(this);
  CaptionTrackPopup();
  ApplyToolBarHints();
  PossiblyLoadEmbeddedButtonImages();
  if (TDXPluginHostForm::Instance) TDXPluginHostForm::Instance->ApplyTexts();
  for (int i = 0; i < kStandingWindowCount; ++i)
    if (WindowLaunchers[i])
      WindowLaunchers[i]->setText(QString::fromStdString(StandingWindowCaption(static_cast<TStandingWindow>(i))));
  ApplyHintWindowFont();
  // The accompaniment part and track names follow the language too.
  ReadAccompNameTables();
  // These languages type the title into the pop-up edit laid over it.
  if (ToolBars && ToolBars->LMDEdit1)
    ToolBars->LMDEdit1->setReadOnly(LanguageCode == 3 || LanguageCode == 10 || LanguageCode == 12 || LanguageCode == 14);
  SetJapaneseFontName(this);
  ApplyJapaneseFonts();
  InitDataFilters();
  CreateUndoHistory();
  // The song's own loop starts as bars 9 to 16 of a 4/4 song at 120 ticks a beat.
  constexpr uint32_t kSongLoopStartTick = 6424, kSongLoopEndTick = 6428;
  SongSettings.SetInt32(kSongLoopStartTick, 3840);
  SongSettings.SetInt32(kSongLoopEndTick, 7679);
  DebugMode = FileExists(ProgramFolderPath() + "Debug.txt");
  Debug1->setVisible(DebugMode);
  Debug1->setEnabled(DebugMode);
  if (MainFormServices.CheckCrashMarker) MainFormServices.CheckCrashMarker();

  ResetSongData();
  StatusPanel2->clear();
  if (Song.TimeVars) Song.TimeVars->SpeedFactor = 1.0;
  // "OldChords.TXT" in the program folder asks for chords counted in quarter beats.
  if (FileExists(ProgramFolderPath() + "OldChords.TXT")) QuarterBeatMode = true;
  MenuConvertHNTracks->setVisible(false);
  MenuAddHNTracks->setVisible(false);
  EditWindows.Clear();
  Generate1->setEnabled(true);
  Generate1->setVisible(true);
  SongGeneration1->setVisible(false);

  SongRefreshHooks.UpdateDisplays = [] {
    // The conductor window shows the song's sections again; the resolution
    // menu ticks the song's PPQ.
    if (SongSettings.GetByte(kConductorWindowCreated) != 0) RefreshConductorAfterLoad();
    if (TMainForm* f = MainForm()) {
      f->CheckResMenu();
      f->UpdateTitleAndPunchState();
    }
  };
  ChildWindowOps.FocusMainWindow = [] {
    if (TMainForm* f = MainForm()) f->activateWindow();
  };
  created_ = true;
  MainWin.MainFormCreated = true;
  return true;
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!showHandled_) {
    showHandled_ = true;
    FormShow();
  }
}

void TMainForm::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  if (MainWin.MainFormShown && MainWin.MainFormCreated && created_) FinishInit();
}

void TMainForm::FormShow() {
  if (!MainWin.MainFormCreated || !created_) {
    // Creation was abandoned: the program ends here.
    HoldSoundFontLoading(false);
    HideSplashScreen(true);
    hide();
    if (MainFormServices.Terminate) MainFormServices.Terminate(1);
    return;
  }
  // The strips of the Tracks window take their pictures once the start-up
  // has played what it was asked to: until then each layout step and the
  // song's read would take them again.
  TTrkInfoCompositeFrame::HoldPictures(true);
  const bool configRead = MainFormServices.ReadConfigFile && MainFormServices.ReadConfigFile();
  configRead_ = configRead;
  ApplyPianoOptions();
  CreateStandingWindows();
  // Stored track-sheet widths fit the script they were set under: Japanese
  // and the other languages do not share them. Without a stored set, the
  // window's own widths become the stored ones.
  if (auto* sheet = dynamic_cast<TTrackWindow*>(StandingWindow(TStandingWindow::TrackSheet))) {
    if (configRead && !SameLanguageGroupAsOptions()) sheet->SetDefaultFieldWidths();
    if (!configRead) sheet->StoreTrackFieldWidths();
  }
  setEnabled(true);
  setEnabled(false);
  AdjustAndSetupTheWindows();
  // The windows are set up: the start-up picture goes once it has been up long enough.
  HideSplashScreen(false);
  MainWin.MainFormShown = true;
  PostMessage(handle_, WM_USER + 310, 0, 0);
}

QWidget* TMainForm::OpenEditWindow(TEditWindowKind kind) {
  TChildWindowFactory factory = EditWindowFactory(kind);
  if (!factory) return nullptr;
  if (EditWindows.List(kind).Windows.size() >= static_cast<size_t>(kMaxEditWindowsOfKind)) return nullptr;
  QWidget* w = factory(this);
  if (!w) return nullptr;
  const HWND wnd = static_cast<HWND>(w->property("vxHandle").toUInt());
  if (!EditWindows.Add(kind, wnd)) {
    delete w;
    return nullptr;
  }
  const QSize wanted = w->size();
  QMdiSubWindow* sub = ClientArea->addSubWindow(w);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->resize(wanted.expandedTo(sub->minimumSizeHint()));
  // A window that names its first place opens there (a window setup moves it after).
  if (const QVariant at = w->property("vxPlaceAt"); at.isValid()) sub->move(at.toPoint());
  WatchPlacement(sub);
  sub->show();
  // A window that asks for it opens at the left edge across the whole client width.
  if (w->property("SpansClientWidth").toBool())
    sub->setGeometry(0, sub->y(), ClientArea->viewport()->width(), sub->height());
  FitSubWindow(ClientArea, sub);
  w->setFocus();
  return w;
}

void TMainForm::CreateStandingWindows() {
  // Creation order; each window stores its own handle when it is made.
  static const TStandingWindow kOrder[] = {
      TStandingWindow::Tracks, TStandingWindow::Bars,     TStandingWindow::Chords,
      TStandingWindow::TempoMap, TStandingWindow::Sysex,  TStandingWindow::Guitar,
      TStandingWindow::Mixer,  TStandingWindow::MeterMap, TStandingWindow::TrackSheet,
      TStandingWindow::Comments};
  for (const TStandingWindow which : kOrder) {
    const int i = static_cast<int>(which);
    if (standing_[i]) continue;
    TChildWindowFactory factory = StandingWindowFactory(which);
    if (!factory) continue;
    QWidget* w = factory(this);
    if (!w) continue;
    w->setWindowTitle(QString::fromStdString(StandingWindowCaption(which)));
    const bool minimized = w->windowState() & Qt::WindowMinimized;
    const QSize wanted = w->size().expandedTo(w->sizeHint());
    QMdiSubWindow* sub = ClientArea->addSubWindow(w);
    // A window made minimized keeps a normal size to come back to.
    sub->resize(wanted.expandedTo(sub->minimumSizeHint()));
    WatchPlacement(sub);
    if (minimized) sub->showMinimized();
    else sub->show();
    // A window may ask to be made hidden (its launcher shows it later).
    if (w->property("StartsHidden").toBool()) sub->hide();
    standing_[i] = w;
    WindowLaunchers[i]->setEnabled(true);
  }
  MenuPianoRollWindow->setEnabled(EditWindowFactory(TEditWindowKind::PianoRoll) != nullptr);
}

void TMainForm::SetStartupShortcuts() { SwitchAccelerators(0); }

void TMainForm::EnableAndFocus() {
  setEnabled(true);
  // The child the setup names as active (else the Tracks window) becomes it
  // now: none can while the frame is disabled.
  ActivatePendingChild();
  if (QWidget* w = ClientArea->activeSubWindow() ? ClientArea->activeSubWindow()->widget() : nullptr) w->setFocus();
  else if (QWidget* tracks = standing_[static_cast<int>(TStandingWindow::Tracks)]) tracks->setFocus();
  else setFocus();
}

namespace {

// Runs its action when the scope is left by an exception.
class TOnFault {
 public:
  explicit TOnFault(std::function<void()> action) : action_(std::move(action)) {}
  ~TOnFault() {
    if (std::uncaught_exceptions() > pending_) action_();
  }
  TOnFault(const TOnFault&) = delete;
  TOnFault& operator=(const TOnFault&) = delete;

 private:
  std::function<void()> action_;
  int pending_ = std::uncaught_exceptions();
};

}  // namespace

void TMainForm::FinishInit() {
  if (!MainWin.MainFormCreated) {
    EnableAndFocus();
    SetStartupShortcuts();
    return;
  }
  MainWin.MainFormCreated = false;
  // A fault in the one-time work is reported by the application's handler;
  // the window is left usable first and the rest of start-up does not run.
  const TOnFault leaveUsable([this] {
    EnableAndFocus();
    SetStartupShortcuts();
    TTrkInfoCompositeFrame::HoldPictures(false);
    HoldSoundFontLoading(false);
  });
  repaint();
  StartupMainWidth = width();
  StartupMainHeight = height();
  if (MainFormServices.LoadPatchNames) MainFormServices.LoadPatchNames();
  setEnabled(false);
  if (MainFormServices.SendControllerChanges) MainFormServices.SendControllerChanges(122, 0);

  if (MainFormServices.ReadIniSettings && MainFormServices.ReadIniSettings()) {
    const uint8_t type = MainOptions.GetByte(MainOpt::InitialTrackType);
    if (type != 3 && type >= 1 && type <= 3 && Song.TrackVars)
      for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->TrackType[t] = type;
    PortSetupVars.NeedToMIDIConfigure = false;
    if (TracksWindowHandle != NullWindow) SendMessage(TracksWindowHandle, WM_USER + 1, 0, 0);
  } else {
    PortSetupVars.NeedToMIDIConfigure = true;
  }
  ChooseAudioDriverAtStartup(this);

  if (Song.TempoVars) ThruValue = DefaultThruValue(Song.TempoVars->PPQ);
  if (Ini.DisableSpecialControllers == 1) EnableSpecialControllers(false);
  // An add-on's input buffer or the options' MIDI-input switch: the input
  // restarts now that the ports are open.
  if (PreferencesHooks.RestartMidiInputIfWanted) PreferencesHooks.RestartMidiInputIfWanted();
  // The drum/patch map of the last session is read again; one that is gone
  // or no longer a map leaves none loaded.
  if (!DrumMapFileName.empty()) {
    Ini.DrumMapFileLoaded = ReadDrumKitFile(DrumMapFileName);
    if (Ini.DrumMapFileLoaded) SetDrumMapMenuText();
  }
  if (MainFormServices.SendControllerChanges) MainFormServices.SendControllerChanges(122, 0);
  if (MainFormServices.StartIdleClock && !MainFormServices.StartIdleClock()) OKMessageBox(PS(749));
  EnableAndFocus();
  PumpMessages();

  ApplyAudioThreadChoice();
  RecycleDragDropFolderAtStart();
  EraseOutdatedDrumFolderNames();
  CheckGeneratorFoldersAtStartUp(!configRead_);
  OpenFirstSong();
  ApplyAudioFormatChange();
  TakeReferenceTempo();
  TickAutoRewindItems();
  if (Song.Switches) {
    switch (Song.Switches->SyncMode.load()) {
      case 1: MenuInternalSync->setChecked(true); break;
      case 2: MenuMIDISync->setChecked(true); break;
      case 3: MenuSMPTESync->setChecked(true); break;
      default: break;
    }
  }
  MenuPlayAt100Percent->setChecked(true);
  // The keyboards and the guitar view follow the current track from the start.
  if (Song.TrackVars) {
    const int32_t current = Song.TrackVars->CurrentTrack;
    const bool midi = current >= 1 && current <= kSongTrackCount && Song.TrackVars->TrackType[current] <= 1;
    if (!midi || GetTrackOfAccompPart(current) == -1) SendMessage(handle_, WM_USER + 7, 0, 0);
  }
  EnableAndFocus();
  SetStartupShortcuts();
  if (playRequested_) {
    if (MainFormServices.StartPlayback) MainFormServices.StartPlayback();
    else PlayButtonClick();
  }
  TTrkInfoCompositeFrame::HoldPictures(false);
  HoldSoundFontLoading(false);
  // A sound font that could not be read once the hold ended is told now: the
  // output opened, so nothing else would say why the song plays silently.
  const std::string fontFailure = TakeHeldSoundFontFailure();
  if (!fontFailure.empty()) ShowMessageBox(this, fontFailure, ProgramCaption(), MB_OK | MB_ICONHAND);
  StartInputMonitoring();
  StartServicesAfterStartup(this);
  CreateConductorAtStartup();
  RunStartupTips();
  MainOptions.SetByte(MainOpt::LanguageOfOptions, LanguageCode);
  ReadManualNames();
  WarnJapaneseWithoutJapaneseLocale();
  MainWin.StartupFinished = true;
  pendingActivate_ = nullptr;
  EngineDrainEnabled = true;
}

namespace {

// The locale the program runs under, as the C library picks it: LC_ALL, then
// LC_CTYPE, then LANG.
std::string RunningLocaleName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return "C";
}

}  // namespace

bool TMainForm::SameLanguageGroupAsOptions() {
  constexpr uint8_t kJapanese = 10;
  return (LanguageCode == kJapanese) == (MainOptions.GetByte(MainOpt::LanguageOfOptions) == kJapanese);
}

void TMainForm::ApplyJapaneseFonts() {
  constexpr uint8_t kJapanese = 10;
  if (LanguageCode != kJapanese) return;
  const QString face = JapaneseFontFamily();
  const auto change = [this](std::initializer_list<const char*> names, const std::function<void(QFont&)>& how) {
    for (const char* name : names)
      if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name))) {
        QFont f = w->font();
        how(f);
        w->setFont(f);
      }
  };
  if (JapaneseFontPresent) {
    QFont f(face);
    f.setPointSize(9);
    setFont(f);
  }
  change({"LMDEdit1", "LMDEdit2"}, [&face](QFont& f) {
    f.setFamily(face);
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
  });
  const auto size = [](int points) { return [points](QFont& f) { f.setPointSize(points); }; };
  change({"Panel1", "SelectionPanel"}, size(9));
  change({"TransportPanel", "TimePanel", "LevelsPanel", "DiskMegsLabel"}, size(8));
  change({"TempoButton", "KeyButton", "MeterButton"}, size(10));
  change({"FromPanel", "ThruPanel", "NewFromPanel", "NewThruPanel", "NowPanel"}, [](QFont& f) {
    f.setBold(true);
    f.setPointSize(10);
  });
  change({"Label7", "Label10", "Label11", "Label12", "Label13", "Label14", "Label15", "Label17", "Label18", "Label24"},
         [&face](QFont& f) { f.setFamily(face); });
}

void TMainForm::WarnJapaneseWithoutJapaneseLocale() {
  // Japanese texts need a Japanese locale ("ja_JP..."), as Windows needs its
  // Japanese code page, for some displays to work.
  constexpr uint8_t kJapanese = 10;
  if (LanguageCode == kJapanese && RunningLocaleName().rfind("ja", 0) != 0) ShowFlashMessage(7000, PS(6166));
}

void TMainForm::OpenFirstSong() {
  RemoveStaleSaveLeftovers();
  // A file named on the command line is found from the folder the program
  // was started in.
  const std::string startFolder = QDir::currentPath().toStdString();
  const TCommandLine cl = ParseCommandLine(MainFormServices.CommandLine, startFolder);
  // The program's current folder starts as the folder it was started in
  // (which the process keeps as its working folder throughout); the file
  // dialogs begin where the last session's song was, when asked.
  SetCurrentFolder(startFolder);
  if (MainOptions.GetBool(MainOpt::StartInLastSongFolder)) {
    const std::string folder = MainOptions.GetShortString(MainOpt::LastSongFolder, 255);
    if (!folder.empty() && FolderExists(folder)) SetCurrentFolder(folder);
  }
  CurrentSongFile = cl.FileName;
  // A parameter that is no option of the program and names no file (a song
  // name mistyped after "-") is named, not passed over in silence.
  for (const std::string& option : cl.UnknownOptions)
    ShowMessageBox(this, option + ": no such option, and no file of that name.", ProgramCaption(),
                   MB_OK | MB_ICONEXCLAMATION);
  bool recovered = false;
  const std::string recovery = RecoverySongPath();
  if (FileExists(recovery)) {
    if (YesNoMessageBox(PS(1621))) {
      std::string name = recovery;
      const bool read = MainFormServices.LoadRecoverySong && MainFormServices.LoadRecoverySong(name);
      CurrentSongFile.clear();
      recovered = true;
      RefreshAfterLoad();
      // The recovered work is saved nowhere but in the recovery song: it is
      // unsaved work, so closing or opening another song asks first, and
      // the recovery song stays until it is saved or the musician declines.
      if (read) Song.SongModified = true;
    }
  }
  // Region files left by an earlier run are nobody's unless their song was taken up.
  if (!recovered && MainFormServices.DeleteTempAudioFiles) MainFormServices.DeleteTempAudioFiles();
  if (recovered) return;
  playRequested_ = cl.Play;
  // The last session's song, when asked for and still there; else the default song.
  if (CurrentSongFile.empty() && MainOptions.GetBool(MainOpt::ReloadLastSong) && RecentFiles.Count > 0 &&
      FileExists(RecentFiles.Entries[0]))
    CurrentSongFile = RecentFiles.Entries[0];
  if (CurrentSongFile.empty()) {
    CurrentSongFile = DefaultSongPath();
    if (!FileExists(CurrentSongFile)) {
      CurrentSongFile.clear();
      RefreshAfterLoad();
      return;
    }
  }
  // A name that is there but is no file (a folder, a pipe, a device) is
  // named in a message and not opened.
  std::error_code ec;
  const auto status = std::filesystem::status(CurrentSongFile, ec);
  if (!cl.FileName.empty() && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    const std::string what = std::filesystem::is_directory(status) ? "is a folder" : "is not a file";
    ShowMessageBox(this, CurrentSongFile + " " + what + ": only a song file can be opened.", ProgramCaption(),
                   MB_OK | MB_ICONEXCLAMATION);
    playRequested_ = false;
    CurrentSongFile.clear();
    RefreshAfterLoad();
    return;
  }
  CurrentSongFile = WithDefaultSongExtension(CurrentSongFile);
  std::string name = CurrentSongFile;
  // A file named on the command line that is missing is reported by the loader.
  bool loaded = MainFormServices.LoadAFile && (FileExists(name) || !cl.FileName.empty()) &&
                MainFormServices.LoadAFile(name);
  if (!loaded) playRequested_ = false;
  PumpMessages();
  if (!loaded || name.empty() || !FileExists(CurrentSongFile) || SameFileName(CurrentSongFile, DefaultSongPath()))
    CurrentSongFile.clear();
  RefreshAfterLoad();
}

void TMainForm::RefreshAfterLoad() {
  if (MainFormServices.AssignTrackPointers) MainFormServices.AssignTrackPointers();
  if (MainFormServices.CacheThePatches) MainFormServices.CacheThePatches(true);
  RefreshAfterEdit();
  // Position, tempo and meter of the song, shown in full.
  ResetPositionDisplays();
  UpdatePositionDisplays(0, false);
  RefreshFromThruDisplays();
  UpdateTitleAndPunchState();
}

std::string TMainForm::TitleText() const {
  std::string title = kMainWindowTitle;
  std::string song = CurrentSongFile.empty() ? SongTitle : std::filesystem::path(CurrentSongFile).filename().string();
  if (song.empty()) song = PS(474);
  return title + " - " + song;
}

void TMainForm::UpdateTitleAndPunchState() {
  const std::string title = TitleText();
  setWindowTitle(QString::fromStdString(title));
  // The Key field shows the song's key, whichever way the song came.
  UpdateKeyDisplay();
  // The song panel shows the song's bar-number offset, which the dialogs count from.
  ConfigVars.MeasureOffsetCopy = MainOptions.GetSmallInt(MainOpt::BarNumberOffset);
  BarNumberOffset = ConfigVars.MeasureOffsetCopy;
  PositionDisplays.MeasureOffset = std::to_string(ConfigVars.MeasureOffsetCopy);
  if (PositionPanels) PositionPanels->Refresh();
  if (ToolBars) {
    ToolBars->ShowSongTitle();
    ToolBars->RefreshSwitchPictures();  // the punch, metronome and loop faces follow their switches
  }
  if (handle_ != NullWindow && IsPublishedTopLevelWindow(handle_)) SetTopLevelWindowTitle(handle_, title);
}

std::string TMainForm::DescribeShownState() const {
  std::string out;
  if (PositionPanels)
    out += "from " + PositionPanels->FromPanel()->text().toStdString() + " thru " + PositionPanels->ThruPanel()->text().toStdString() +
           "\ntempo " + PositionPanels->TempoButton()->text().toStdString() + " meter " +
           PositionPanels->MeterButton()->text().toStdString() + "\n";
  if (ToolBars && ToolBars->NewFromPanel && ToolBars->NewThruPanel)
    out += "range panels " + ToolBars->NewFromPanel->text().toStdString() + " - " + ToolBars->NewThruPanel->text().toStdString() + "\n";
  return out;
}

}  // namespace vx
