// The main window's transport and file commands: Play, Stop, Space, Rewind,
// Fast forward, Record, Panic and the sync source; File > Open, Import and
// New, the recent files; the 10 ms main timer with the engine's notification
// drain and the position displays it drives.
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPalette>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "audioengine/asio_buffers.h"
#include "chords/ui/chords_view.h"
#include "audioengine/soft_synth_schedule.h"
#include "plugins/plugin_host.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/ui/file_dialogs.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/refresh_after_edit.h"
#include "editing/undo_history.h"
#include "engine/vxseq32.h"
#include "mainwindow/ui/accompaniment_install.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/marker_jump.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/open_file_routines.h"
#include "mainwindow/recent_files.h"
#include "mainwindow/startup_services.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_guitar.h"
#include "mainwindow/ui/tranzport.h"
#include "mainwindow/ui/main_form_plugwin.h"
#include "settings/ini_variables.h"
#include "settings/master_tuning.h"
#include "mainwindow/ui/led_meters.h"
#include "views/tracks/arranger_core.h"
#include "views/tracks/ui/arranger_window.h"
#include "settings/window_positions.h"
#include "settings/song_file_settings.h"
#include "mainwindow/measure_offset.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/main_form_transport.h"
#include "mainwindow/ui/main_form_performance.h"
#include "mainwindow/ui/main_form_dragdrop.h"
#include "mainwindow/ui/main_form_jukebox.h"
#include "mainwindow/ui/main_form_plugins.h"
#include "mainwindow/ui/main_form_trackmeters.h"
#include "mainwindow/ui/preferences_install.h"
#include "platform/devices/midi.h"
#include "mainwindow/ui/tool_bars.h"
#include "mixer/mixer_events.h"
#include "mixer/ui/new_mixer_form.h"
#include "platform/paths.h"
#include "views/performance/jukebox.h"
#include "views/performance/ui/count_in_box.h"
#include "views/performance/ui/jukebox_window.h"
#include "settings/ini_settings.h"
#include "settings/program_start.h"
#include "settings/track_services.h"
#include "setup/ui/position_panels.h"
#include "songfiles/seq_reader.h"
#include "songfiles/seq_writer.h"
#include "transport/position_displays.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"

namespace vx {

namespace {

bool ClockRunning() { return Song.Switches && Song.Switches->ClockRunning; }

void Pump() {
  QApplication::processEvents();
  DispatchPostedMessages();
}

// A line per change of the Now display, for watching the position from
// outside (VXW_POSITION_LOG=<file>); off unless the variable is set.
void LogPosition(const std::string& now) {
  static FILE* log = [] {
    const char* path = std::getenv("VXW_POSITION_LOG");
    return path && *path ? std::fopen(path, "a") : nullptr;
  }();
  if (!log) return;
  std::fprintf(log, "%u %d %s\n", timeGetTime(), Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0, now.c_str());
  std::fflush(log);
}

void DisplaysChanged(uint32_t parts) {
  TMainForm* f = MainForm();
  if (!f) return;
  // The bar's panels take the change now rather than at the follower's next
  // call, so that they never show a range or position the song has left.
  if (f->ToolBars) f->ToolBars->FollowPosition();
  if (parts & kShowNow) LogPosition(PositionDisplays.Now);
}

bool SongHasMidiData() {
  if (!Song.TrackVars) return false;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackVars->TrackType[t] == 1 && Song.TrackVars->EventCount[t] > 0) return true;
  return false;
}

const char* const kAllTypes = "*.MID;*.SEQ;*.KX?;*.KAR;*.WAV;*.MP3;*.WMA;*.WMV;*.MP4;*.M4A;*.AVI;*.CDA;*.XML;*.MUSICXML;*.MXL";

std::string OpenFilter() {
  struct Entry {
    int id;
    const char* pattern;
  };
  static const Entry kEntries[] = {{964, "*.SEQ"},  {965, "*.MID"},  {3234, "*.KX?"}, {969, "*.DP"},
                                   {1281, "*.KAR"}, {986, "*.WAV"},  {1676, "*.MP3"}, {2575, "*.WMA"},
                                   {2576, "*.WMV"}, {5354, "*.MP4"}, {5355, "*.M4A"}, {6045, "*.AVI"},
                                   {2577, "*.CDA"}, {6046, "*.XML;*.MUSICXML;*.MXL"}};
  std::string filter = std::string("(") + kAllTypes + ")|" + kAllTypes;
  for (const Entry& e : kEntries) filter += "|" + PS(e.id) + " (" + e.pattern + ")|" + e.pattern;
  return filter;
}

// The free space of the temporary folder's disk, at most every 5 seconds,
// in the status bar: "12.5 GB Free (23%)", red when it runs short.
void UpdateDiskSpaceDisplay(TMainForm* form) {
  static uint32_t LastDiskCheck = 0;
  if (!EngineDrainEnabled) return;
  const uint32_t now = timeGetTime();
  if (LastDiskCheck != 0 && now - LastDiskCheck <= 5000) return;
  LastDiskCheck = now;
  std::error_code ec;
  const std::filesystem::space_info info = std::filesystem::space(TempFolder.empty() ? TempFolderPath() : TempFolder, ec);
  if (ec || info.capacity == 0 || info.capacity == static_cast<std::uintmax_t>(-1)) return;
  const int percent = static_cast<int>(static_cast<double>(info.available) / static_cast<double>(info.capacity) * 100.0);
  const double gb = static_cast<double>(info.available) / 1048576.0 / 1024.0;
  if (auto* label = form->findChild<QLabel*>(QStringLiteral("DiskMegsLabel"))) {
    const bool whole = gb == static_cast<double>(static_cast<int64_t>(gb)) || gb >= 1000;
    label->setText(QString::number(gb, 'f', whole ? 0 : 1) + " " + QString::fromStdString(PS(2144)) + " (" +
                   QString::number(percent) + "%)");
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, percent < 5 || gb < 0.1 ? Qt::red : Qt::black);
    label->setPalette(p);
  }
  if (auto* gauge = form->findChild<QProgressBar*>(QStringLiteral("DiskSpaceGauge"))) gauge->setValue(percent);
}

}  // namespace

void TMainForm::BuildTransportCommands() {
  for (QAction* a : {MenuPlay, MenuStop, MenuRewind, MenuRecord, MenuNew, MenuOpen}) a->setEnabled(true);
  MenuPlay->setCheckable(true);
  MenuRecord->setCheckable(true);
  connect(MenuPlay, &QAction::triggered, this, [this] {
    // The button shows its state itself; the click decides.
    MenuPlay->setChecked(Song.Switches && Song.Switches->SongPlaying);
    PlayButtonClick();
  });
  connect(MenuStop, &QAction::triggered, this, [this] { StopButtonClick(); });
  connect(MenuRewind, &QAction::triggered, this, [this] { RewindButtonClick(); });
  connect(MenuRecord, &QAction::triggered, this, [this] {
    MenuRecord->setChecked(Song.Switches && Song.Switches->Recording);
    RecordButtonClick();
  });
  // "P": over the chords sheet it marks the part of the cursor's bar; elsewhere it plays.
  connect(MenuP, &QAction::triggered, this, [this] {
    const QMdiSubWindow* active = ClientArea ? ClientArea->activeSubWindow() : nullptr;
    TChordsView* sheet = TChordsView::Instance;
    if (isActiveWindow() && active && sheet && active->isAncestorOf(sheet)) {
      sheet->PossiblyTogglePartMarker(true);
      return;
    }
    MenuPlayClick();
  });
  connect(MenuKeyPadZero, &QAction::triggered, this, [this] { MenuSpaceClick(); });

  MenuFastFwd = TransportMenu->addAction(tr("Fast &Forward"));
  MenuFastFwd->setObjectName("MenuFastFwd");
  connect(MenuFastFwd, &QAction::triggered, this, [this] { FastFwdButtonClick(); });
  MenuSpace = TransportMenu->addAction(tr("Space"));
  MenuSpace->setObjectName("MenuSpace");
  MenuSpace->setShortcut(QKeySequence(Qt::Key_Space));
  connect(MenuSpace, &QAction::triggered, this, [this] { MenuSpaceClick(); });
  MenuPanic = TransportMenu->addAction(tr("Panic &!"));
  MenuPanic->setObjectName("MenuPanic");
  connect(MenuPanic, &QAction::triggered, this, [this] { PanicButtonClick(); });
  for (QAction* a : {MenuInternalSync, MenuMIDISync, MenuSMPTESync}) a->setEnabled(true);
  connect(MenuInternalSync, &QAction::triggered, this, [this] { SetSyncSource(1); });
  connect(MenuMIDISync, &QAction::triggered, this, [this] { SetSyncSource(2); });
  connect(MenuSMPTESync, &QAction::triggered, this, [this] { SetSyncSource(3); });
  TransportBar->insertAction(MenuRecord, MenuFastFwd);

  connect(MenuOpen, &QAction::triggered, this, [this] { MenuOpenClick(false); });
  MenuImport = new QAction(tr("&Import..."), this);
  MenuImport->setObjectName("MenuImport");
  FileMenu->insertAction(MenuSave, MenuImport);
  connect(MenuImport, &QAction::triggered, this, [this] { MenuOpenClick(true); });
  connect(MenuNew, &QAction::triggered, this, [this] { MenuNewClick(); });
  RecentSeparator = FileMenu->insertSeparator(MenuExit);
  RecentSeparator->setObjectName("S1");
  RecentSeparator->setVisible(false);
  for (int k = 1; k <= TRecentFiles::kMax; ++k) {
    QAction* a = new QAction(this);
    a->setObjectName(QStringLiteral("F%1").arg(k));
    a->setData(700 + k);
    a->setVisible(false);
    FileMenu->insertAction(RecentSeparator, a);
    connect(a, &QAction::triggered, this, [this, k] { OpenRecentFile(k); });
    RecentItems[static_cast<size_t>(k - 1)] = a;
  }
  // Separator above the entries, as the menu shows them.
  FileMenu->removeAction(RecentSeparator);
  FileMenu->insertAction(RecentItems[0], RecentSeparator);

  PositionPanels = new TPositionPanels(Panel1);
  PositionPanels->setObjectName("PositionPanels");
  Panel1->layout()->addWidget(PositionPanels);

  // The temporary folder's free disk space, kept up to date by the main timer.
  auto* diskLabel = new QLabel(this);
  diskLabel->setObjectName("DiskMegsLabel");
  // Its height stays the same whatever it shows, so the client area keeps its size.
  diskLabel->setFixedHeight(diskLabel->fontMetrics().height());
  auto* diskGauge = new QProgressBar(this);
  diskGauge->setObjectName("DiskSpaceGauge");
  diskGauge->setRange(0, 100);
  diskGauge->setTextVisible(false);
  diskGauge->setFixedSize(60, 12);
  // The bar is drawn in teal.
  QPalette gaugeColours = diskGauge->palette();
  gaugeColours.setColor(QPalette::Highlight, QColor(0x00, 0xCF, 0xCF));
  diskGauge->setPalette(gaugeColours);
  statusBar()->addPermanentWidget(diskLabel);
  statusBar()->addPermanentWidget(diskGauge);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
  InstallTransportHooks();
}

void RefreshWindowsAfterLoad() {
  ResetPositionDisplays();
  UpdatePositionDisplays(0, false);
  RefreshFromThruDisplays();
  if (TMainForm* f = MainForm()) f->UpdateTitleAndPunchState();
  ClearTheDropStation();
  RefreshConductorAfterLoad();
  GuitarSongChanged(false);
}

void TMainForm::InstallTransportHooks() {
  // The position panels follow the displays before the main window does.
  ConnectPositionPanels(PositionPanels);
  SongNotices = TSongNoticeSubscription(&MainFormNoticed);

  RefreshRecentMenuHook = [] {
    if (TMainForm* f = MainForm()) f->RefreshRecentMenu();
  };
}

// --- Transport ---------------------------------------------------------------

namespace {

// The song's MIDI is heard without an output port when it reaches a loaded
// soft synth: with everything routed to the soft synths any loaded one will
// do; otherwise a MIDI track with events on a soft-synth port that holds one.
bool MidiReachesSoftSynth() {
  if (!IsSoftSynthPortLoaded || !Song.TrackVars) return false;
  if (Song.Switches && Song.Switches->RouteToSoftSynth.load()) {
    for (uint8_t port = 17; port <= 32; ++port)
      if (IsSoftSynthPortLoaded(port)) return true;
    return false;
  }
  for (int t = 1; t <= kSongTrackCount; ++t) {
    const uint8_t port = Song.TrackVars->Port[t];
    if (Song.TrackVars->TrackType[t] == 1 && Song.TrackVars->EventCount[t] > 0 && port > 16 && port <= 32 &&
        IsSoftSynthPortLoaded(port))
      return true;
  }
  return false;
}

}  // namespace

void TMainForm::WarnIfNoMidiOutput() {
  if (!SongHasMidiData() || MidiReachesSoftSynth()) return;
  ShowFlashMessage(4000, PS(2256) + PS(63));
}

void TMainForm::PlayKeepingJukeboxMode() {
  if (ClockRunning()) return;
  if (PortVars && PortVars->OutPortCount == 0) WarnIfNoMidiOutput();
  // The keyboards start the run without lit keys.
  ClearPianoNotes();
  StartPlayback();
}

void TMainForm::MenuPlayClick() {
  if (ClockRunning()) return;
  // Play by hand ends jukebox mode silently.
  if (JukeboxActive()) {
    EndJukeboxMode();
    UpdateTitleAndPunchState();
  }
  PlayKeepingJukeboxMode();
}

void TMainForm::PlayButtonClick() {
  if (ClockRunning()) {
    MenuPlay->setChecked(Song.Switches->SongPlaying && !Song.Switches->Recording);
    return;
  }
  MenuPlayClick();
  Jukebox.Advancing = false;
}

void TMainForm::StopButtonClick() {
  if (ClockRunning()) {
    StopPlayback(true);
    // Stop (rather than Space) ends jukebox mode; the jukebox window, when
    // open, shows that itself.
    if (JukeboxActive()) {
      EndJukeboxMode();
      if (!TJukeboxWindow::Current()) ShowFlashMessage(7000, PS(5381));
      UpdateTitleAndPunchState();
    }
    return;
  }
  ::SendNoteOffs(true);
  ClearPianoNotes();
  MenuPlay->setChecked(false);
}

void TMainForm::MenuSpaceClick() {
  if (!ClockRunning()) {
    PlayKeepingJukeboxMode();
    return;
  }
  StopPlayback(true);
  // Space keeps jukebox mode: the next Space goes on with the list.
  if (JukeboxActive()) {
    ShowFlashMessage(7000, PS(5426));
    UpdateTitleAndPunchState();
  }
}

void TMainForm::RewindButtonClick() {
  if (ClockRunning() || !Song.TimeVars) return;
  // With Ctrl held the song steps back to its previous marker.
  if (CtrlWithMarkers()) {
    JumpToMarker(false);
    return;
  }
  ChaseAllTracks(0);
  Song.TimeVars->CurrentTick = 0;
  UpdatePositionDisplays(0, false);
}

void TMainForm::FastFwdButtonClick() {
  if (ClockRunning() || !Song.TimeVars) return;
  if (CtrlWithMarkers()) {
    JumpToMarker(true);
    return;
  }
  const int32_t target = std::max(0, std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick));
  ChaseAllTracks(target);
  Song.TimeVars->CurrentTick = target;
  UpdatePositionDisplays(0, false);
}

void TMainForm::RecordButtonClick() {
  if (ClockRunning()) {
    MenuRecord->setChecked(Song.Switches->Recording);
    return;
  }
  // An ordinary take: the Mixer's "mixer moves only" ends here.
  SetRecordMixerMovesOnly(false);
  StartRecording();
  MenuRecord->setChecked(Song.Switches && Song.Switches->Recording);
}

void TMainForm::PanicButtonClick() {
  SetWaitCursor(true);
  ::SendNoteOffs(true);
  // The soft synths first play out the note-offs they still wait for.
  const bool synths = DXPluginHostForm && DXPluginHostForm->AnySoftSynthLoaded();
  if (synths) FlushPendingSynthEvents(true, 0);
  ::SendControllerChanges(123, 0);
  ::ThruSweep();
  ::SendControllerChanges(64, 0);
  // Every loaded soft synth: the sustain pedal up and all notes off on each channel.
  if (synths) {
    SendControllerToSoftSynths(64, 0);
    SendControllerToSoftSynths(123, 0);
  }
  SetWaitCursor(false);
  ClearPianoNotes();
  if (MixerHandle != NullWindow) SendMessage(MixerHandle, WM_USER + 10, 0, 0);
  if (MainWin.GuitarWindowHandle != NullWindow) SendMessage(MainWin.GuitarWindowHandle, WM_USER, 0, 0);
  // The notation and lead sheet windows drop their lit notes.
  EditWindows.SendToKind(TEditWindowKind::Staff, 0, 0, 0);
  EditWindows.SendToKind(TEditWindowKind::LeadSheet, 0, 0, 0);
  // Gives the devices time to settle before the next command.
  QThread::msleep(500);
}

void TMainForm::SetSyncSource(uint8_t mode) {
  if (!Song.Switches) return;
  if (!ClockRunning()) Song.Switches->SyncMode = mode;
  switch (Song.Switches->SyncMode.load()) {
    case 2: MenuMIDISync->setChecked(true); break;
    case 3: MenuSMPTESync->setChecked(true); break;
    default: MenuInternalSync->setChecked(true); break;
  }
  if (!ClockRunning()) WriteIniSettings();
}

void TMainForm::PositionTickMsg(LPARAM sender) {
  (void)sender;
  if (!Song.TimeVars) return;
  // The engine sees that the main window is refreshing the position.
  if (Song.Switches) Song.Switches->MainWindowBusy.store(true);
  UpdatePositionDisplays(std::max(0, Song.TimeVars->CurrentTick.load()), true);
  if (!ClockRunning()) ChaseAllTracks(Song.TimeVars->CurrentTick);
  ShowCountInBeat();
  if (Song.Switches) Song.Switches->MainWindowBusy.store(false);
}

void TMainForm::WatchMidiDevices() {
  if (midiDevicesLost_) {
    const uint32_t now = timeGetTime();
    if (now - lastReconnectTryMs_ < 500) return;
    lastReconnectTryMs_ = now;
    if (ReconnectLostMidiDevices()) midiDevicesLost_ = false;
    return;
  }
  const std::vector<std::string> lost = TakeLostMidiDevices();
  if (lost.empty()) return;
  midiDevicesLost_ = true;
  lastReconnectTryMs_ = timeGetTime();
  if (ClockRunning() || (Song.Switches && Song.Switches->Recording.load())) StopPlayback(true);
  std::string names;
  for (const std::string& n : lost) names += (names.empty() ? "\"" : ", \"") + n + "\"";
  ShowErrorBox("The JACK server has gone away: the MIDI device " + names +
                   " carries nothing and playback has stopped. The device comes back with its connections "
                   "when the JACK server runs again.",
               "MIDI device lost");
}

void TMainForm::Timer1Timer() {
  WatchMidiDevices();
  EngineNotifyMsg();
  CheckFileRequests();
  NoteModifierKeys();  // for the audio mix, which may not ask the toolkit
  AudioTimerDuties();
  PostTracksVUDraw();
  ReportPluginFault();
  PostPluginHostIdle();
  VideoTimerDuties();
  UpdateDiskSpaceDisplay(this);
  RestMainTimersWhenIdle();
}

// --- Files -------------------------------------------------------------------

void TMainForm::MenuOpenClick(bool import) {
  if (!import && !AskSaveChanges()) return;
  if (!import) ForgetJukeboxList();
  AddToRecentFiles(CurrentSongFile);
  std::string chosen;
  OpenFileDialogEx("SEQ", OpenFilter(), "", chosen, this);
  if (!chosen.empty()) {
    // A file opened by hand ends jukebox mode.
    EndJukeboxMode();
    // A song cannot be replaced under the running clock: stop first.
    if (ClockRunning()) StopPlayback(true);
    LoadAFile(chosen, true, import, false);
    if (!import) ResetInstrumentPluginsAfterLoad();
    ApplyAudioFormatChange();
  }
  if (import) SaveSEQFile(RecoverySongPath(), false);
}

void TMainForm::OpenFile1Click() {
  if (ClockRunning()) StopPlayback(true);
  MenuOpenClick(false);
}

void TMainForm::OpenRecentFile(int index) {
  if (index < 1 || index > RecentFiles.Count) return;
  if (ClockRunning()) StopPlayback(true);
  if (!AskSaveChanges()) return;
  ForgetJukeboxList();
  const std::string entry = RecentFiles.Entries[static_cast<size_t>(index - 1)];
  const std::string previous = CurrentSongFile;
  LoadAFile(entry, true, false, false);
  ResetInstrumentPluginsAfterLoad();
  ApplyAudioFormatChange();
  if (!previous.empty()) AddToRecentFiles(previous);
  TakeReferenceTempo();
}

void TMainForm::RefreshRecentMenu() {
  for (int k = 1; k <= TRecentFiles::kMax; ++k) {
    QAction* a = RecentItems[static_cast<size_t>(k - 1)];
    if (!a) continue;
    const bool shown = k <= RecentFiles.Count;
    if (shown) a->setText(QString::fromStdString(RecentMenuCaption(k)));
    a->setVisible(shown);
  }
  if (RecentSeparator) RecentSeparator->setVisible(RecentFiles.Count > 0);
}

void TMainForm::FilePopupPopup() {
  // An empty list leaves the items as they are.
  for (int k = 1; k <= RecentFiles.Count; ++k) {
    QAction* a = RecentPopupItems[static_cast<size_t>(k - 1)];
    if (!a) continue;
    a->setText(QString::fromStdString(RecentMenuCaption(k)));
    a->setVisible(true);
  }
}

void TMainForm::MenuNewClick() { NewFileRoutine(""); }

void TMainForm::NewFileRoutine(const std::string& templateFile) {
  NewFileResult = false;
  // The frame's switches before a favourite setup may change them.
  const uint8_t toolBar = Ini.ToolBarVisible, piano = Ini.PianoVisible;
  const bool vuShown = Leds.VUWindowOpen;
  if (!AskSaveChanges()) return;
  // The lists are freed below; the engine must not be reading them.
  if (ClockRunning()) StopPlayback(true);
  // A new song numbers its bars from 1 (its template may say otherwise) and
  // brings no plug-in set-up of its own until its template does.
  SetMeasureOffset(0);
  SongFileVars.SongFileSettings.PluginStateLoaded = false;
  setEnabled(false);
  // A new song ends the jukebox and empties its play list.
  ForgetJukeboxList();
  if (TrackSheetHandle != NullWindow) SendMessage(TrackSheetHandle, WM_USER + 12, 0, 0);
  AddToRecentFiles(CurrentSongFile);
  NewFileResult = true;
  SetWaitCursor(true);
  // The open editing windows stay in their lists: the song's refreshes reach
  // them, so they show the new song rather than the old one's freed events.
  ClearSongForLoad();
  CurrentSongFile = templateFile.empty() ? DefaultSongPath() : templateFile;
  if (std::error_code ec; !MainWin.AudioPerformanceTestRunning && std::filesystem::is_regular_file(CurrentSongFile, ec)) {
    std::string name = CurrentSongFile;
    LoadSEQFile(name, false, false);
    Pump();
    SendAutoSysexBanks();
  }
  UpdateSongEnd();
  CurrentSongFile.clear();
  TakeReferenceTempo();
  Song.SongModified = false;
  RefreshAfterEdit();
  SetWaitCursor(false);
  if (Song.TimeVars) Song.TimeVars->CurrentTick = 0;
  AssignAllTrackPointers();
  ResetPositionDisplays();
  UpdatePositionDisplays(0, false);
  RefreshFromThruDisplays();
  UpdateTitleAndPunchState();
  SendMessage(MainWindowHandle, WM_USER + 7, 0, 0);
  if (MainWin.GuitarWindowHandle != NullWindow) SendMessage(MainWin.GuitarWindowHandle, WM_USER + 3, 0, 0);
  // The favourite window setup: its tool bar, piano and VU meter switches and
  // the standing windows' places. The editing windows stay as they are.
  const std::string favourite = SettingsFolder + "FAVORITE.RWS";
  if (std::error_code ec; std::filesystem::is_regular_file(favourite, ec)) {
    ReadWindowPositions(favourite);
    RestoreFrameStates(toolBar, piano, vuShown);
    Pump();
    ApplyStandingWindowPlacements();
  }
  std::remove(RecoverySongPath().c_str());
  ResetInstrumentPluginsAfterNewSong();
  ApplyAudioFormatChange();
  RedrawMixerStrips();
  if (TracksWindowHandle != NullWindow) SendMessage(TracksWindowHandle, WM_USER + 10, 0, 0);
  setEnabled(true);
  SendMessage(MainWindowHandle, WM_USER + 7, 0, 0);
}

void TransportNoticed(const TSongNotice& n) {
  switch (n.Kind) {
    case kNoticeMenuEnable:
      // The transport starting or stopping: the timers take their working pace.
      if (UndoVars.UndoHistory) UndoVars.UndoHistory->UpdateUndoMenus();
      if (TMainForm* f = MainForm()) {
        f->WakeMainTimers();
        f->MenuPlay->setChecked(n.A == 1 && Song.Switches && !Song.Switches->Recording);
        f->MenuEnable(n.A == 1);
      }
      break;
    case kNoticePlayButton:
      if (TMainForm* f = MainForm()) {
        f->WakeMainTimers();
        f->MenuPlay->setChecked(n.A != 0);
        // Playback starting ends a title typed in the pop-up title edit.
        if (n.A != 0 && f->ToolBars) f->ToolBars->FreePopupTitleEdit();
      }
      break;
    case kNoticeRecordButton:
      if (TMainForm* f = MainForm()) {
        f->WakeMainTimers();
        f->MenuRecord->setChecked(n.A != 0);
        // The second transport bar's record button shows pressed while a
        // take runs that the Mixer's record button (mixer moves only) did
        // not start, and the control surface's record light follows it.
        const bool barDown = n.A != 0 && !RecordMixerMovesOnly();
        if (f->ToolBars && f->ToolBars->LKBMRecordButton) f->ToolBars->LKBMRecordButton->ShowPressed(barDown);
        if (barDown)
          TranzportRecordLedOn();
        else
          TranzportRecordLedOff();
        if (auto* mixer = dynamic_cast<TNewMixerForm*>(f->StandingWindow(TStandingWindow::Mixer)))
          mixer->SetRecordButtonDown(n.A != 0);
      }
      break;
    case kNoticeDisplaysChanged:
      DisplaysChanged(static_cast<uint32_t>(n.A));
      break;
    case kNoticePositionTick:
      PostMessage(MainWindowHandle, WM_USER + 4, 0, 0);
      break;
    case kNoticeTempoShown:
      PositionDisplays.Tempo = PassedTempoCaption(n.Value);
      NotifySong(TSongChange::Position, kNoticeDisplaysChanged, kShowTempo);
      break;
    default:
      break;
  }
}

}  // namespace vx
