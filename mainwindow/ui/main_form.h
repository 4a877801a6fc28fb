#pragma once
// TMainForm, the program's main window and its central dispatcher: the menus,
// the tool bar and status bar, the area holding the child windows, the
// window messages addressed to MainWindowHandle, and the three start-up
// stages (FormCreate, FormShow, FinishInit).
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "mainwindow/child_windows.h"
#include "mainwindow/window_layout.h"
#include "mainwindow/ui/child_window_registry.h"
#include "platform/messages.h"
#include "song/song_notice.h"

class QAction;
class QFrame;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

namespace vx {

class TPositionPanels;
class TPIANO;
class TBigSizeablePiano;

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Creation: single-instance probe, engine handshake, start-up
  // initialisation, crash marker, the new empty song. False when creation
  // was abandoned (after its message); showing the form then ends the program.
  bool FormCreate();
  // Showing: configuration file, child windows, then WM_USER+310.
  void FormShow();
  // WM_USER+310: the rest of start-up, once; a later call only re-enables
  // the window and resets the three shortcuts.
  void FinishInit();

  // The message handler behind MainWindowHandle.
  LRESULT WndProc(uint32_t msg, WPARAM wParam, LPARAM lParam);
  HWND Handle() const { return handle_; }

  // The title shows the song's name; the registry of top-level windows follows it.
  void UpdateTitleAndPunchState();
  // The Auto Rewind items: Disabled while the switch is off, else the options' mode.
  void TickAutoRewindItems();
  std::string TitleText() const;
  // What the position panels and the tool bar's range panels show: From,
  // Thru, the tempo and the meter.
  std::string DescribeShownState() const;
  // Opens a new editing window of a kind through its registered factory; the
  // window joins its list. Nil when the kind has no factory or ten are open.
  QWidget* OpenEditWindow(TEditWindowKind kind);
  // Window > Audio Edit Window on the current track (main_form_audioedit.cpp).
  QWidget* MenuAudioEditWindowClick();
  // Notation on an audio track asks to make it a MIDI track first.
  QWidget* MenuNotationClick();
  // Brings forward the windows of the kind that show the wanted track (from a
  // tool-bar button without Ctrl: every window of the kind, switched to that
  // track); the last one, or nil when none qualified.
  QWidget* ReuseEditWindow(TEditWindowKind kind);
  // A notation or audio edit window for the wanted track: the limit message
  // when ten are open, else one already showing the track, else a new one.
  QWidget* LaunchEditWindow(TEditWindowKind kind);
  // Set while a tool-bar button runs its window command.
  bool LaunchFromButton = false;

  // The track button of the tool bar and its pop-up (main_form_trackpopup.cpp).
  void RefreshTrackButton();
  // The pop-up's and the button's texts in the interface language.
  void CaptionTrackPopup();
  void TrMenuClick(int track);
  void ChooseVivolead1Click();
  void MenuWaveFilesClick();
  void MenuWaveBankClick();
  QToolButton* TrackButton = nullptr;
  QMenu* TrPopup = nullptr;
  // The track the track pop-up was opened for, or whose item was chosen last.
  int32_t PopupTrack = 1;

  // The open editing windows (EVCollection ... PrCollection with their Present flags).
  TEditWindowLists EditWindows;
  // The standing windows that exist (nullptr for those not built).
  QWidget* StandingWindow(TStandingWindow which) const { return standing_[static_cast<int>(which)]; }
  QMdiArea* ClientArea = nullptr;

  // Menus and the items start-up touches.
  QMenu* FileMenu = nullptr;
  QMenu* EditMenu = nullptr;
  QMenu* TransportMenu = nullptr;
  QMenu* WindowMenu = nullptr;
  QAction* MenuPianoRollWindow = nullptr;
  QMenu* OptionsMenu = nullptr;
  QMenu* HelpMenu = nullptr;
  QMenu* ShortcutsMenu = nullptr;  // hidden: carries the single-key shortcuts
  QAction* MenuNew = nullptr;
  QAction* MenuOpen = nullptr;
  QAction* MenuSave = nullptr;
  QAction* MenuSaveAs = nullptr;
  QAction* SaveasSelfpartselectionorwholetrack1 = nullptr;
  QAction* MenuExit = nullptr;
  QAction* MenuUndo = nullptr;
  QAction* MenuRedo = nullptr;
  QAction* MenuReplace = nullptr;
  QAction* MenuDataFilter = nullptr;
  QMenu* ChordsMenu = nullptr;
  QMenu* TrackMenu = nullptr;
  QMenu* BlockMenu = nullptr;
  QAction* MenuCopyChords = nullptr;
  QAction* MenuCut = nullptr;
  QAction* MenuCopy = nullptr;
  QAction* MenuPaste = nullptr;
  QAction* MenuOneTrackPaste = nullptr;
  QAction* MenuDelete = nullptr;
  QAction* MenuPlay = nullptr;
  QAction* MenuStop = nullptr;
  QAction* MenuRewind = nullptr;
  QAction* MenuRecord = nullptr;
  class THorzVUMeterFrame* HorzVUMeterFrame1 = nullptr;  // output level
  class THorzVUMeterFrame* HorzVUMeterFrame2 = nullptr;  // input level
  QAction* MenuVUMeters = nullptr;
  QAction* MenuAutoRewind = nullptr;
  QAction* Recordingonly1 = nullptr;
  QAction* PlaybackOnly1 = nullptr;
  QAction* Bothrecordingandplayback1 = nullptr;
  QAction* AutoRewindDisabled = nullptr;
  QAction* MenuAutoSyncChase = nullptr;
  QAction* MenuInternalSync = nullptr;
  QAction* MenuMIDISync = nullptr;
  QAction* MenuSMPTESync = nullptr;
  QAction* MenuPlayAt100Percent = nullptr;
  QAction* SongSettings1 = nullptr;
  QAction* Generate1 = nullptr;
  QAction* SongGeneration1 = nullptr;
  // The Generate menu (under Generate1) and the Generate button's drop-down;
  // AdjustMenu brings both up to date for a track before either shows.
  QMenu* GenerateMenu = nullptr;
  QMenu* GeneratePopup = nullptr;
  void AdjustMenu(int track);
  // The style pop-up of the song panel's style button (main_form_stylepopup.cpp).
  QMenu* BuildStylePopup();
  void ShowStylePopup(const QPoint& at);
  // "File Open - Style...": a style file of the generator folder becomes the song's style.
  void ChooseStyleFile();
  void StyleMenuCommand(int id);
  QAction* MenuConvertHNTracks = nullptr;
  QAction* MenuAddHNTracks = nullptr;
  QAction* Debug1 = nullptr;
  QAction* TarnwellUserManual1 = nullptr;
  QAction* MenuAbout = nullptr;
  QAction* MenuKeyPadZero = nullptr;
  QAction* MenuP = nullptr;
  QAction* MenuGotoTime = nullptr;
  QAction* MenuGoToMarker = nullptr;
  QAction* MenuPunchIn = nullptr;
  QAction* MenuDeleteChords = nullptr;
  QAction* MenuAlignToClickTrack = nullptr;
  QAction* InsertorDeleteBarsfromsong1 = nullptr;
  QAction* DeleteBarsfromsong1 = nullptr;
  QAction* MenuRemaptoKAR = nullptr;
  std::array<QAction*, kStandingWindowCount> WindowLaunchers{};

  QToolBar* TransportBar = nullptr;
  QFrame* Panel1 = nullptr;  // the position panel row (holds PositionPanels)
  QLabel* StatusPanel1 = nullptr;
  QLabel* StatusPanel2 = nullptr;

  // The Preferences' File page converts the song to its chosen resolution.
  void ConvertResolutionFromPreferences(int32_t ppq);

  // Transport commands.
  void PlayButtonClick();
  void MenuPlayClick();
  // The play steps without leaving jukebox mode (Space, the jukebox's own start).
  void PlayKeepingJukeboxMode();
  void StopButtonClick();
  void MenuSpaceClick();
  void RewindButtonClick();
  void FastFwdButtonClick();
  void RecordButtonClick();
  void PanicButtonClick();
  void SetSyncSource(uint8_t mode);
  void WarnIfNoMidiOutput();
  // WM_USER+4: the position displays follow the current tick.
  void PositionTickMsg(LPARAM sender);
  // The 10 ms heartbeat: empties the engine's notification ring.
  void Timer1Timer();
  QTimer* Timer1 = nullptr;
  // A MIDI device whose server went away: the transport stops, the user is
  // told, and the device is brought back once the server answers again.
  void WatchMidiDevices();
  bool midiDevicesLost_ = false;
  uint32_t lastReconnectTryMs_ = 0;
  // Stopped with nothing to do, the main timer, the meters' and the position
  // follower rest at a slow pace (main_form_idle.cpp); work wakes them.
  void WakeMainTimers();
  void RestMainTimersWhenIdle();
  bool MainTimersResting() const;
  void WatchMainThreadCompletions();

  // Save and Save As; false when nothing was saved.
  bool MenuSaveClick();
  bool MenuSaveAsClick();
  // The save button's drop-down: stops playback, then Save As.
  void SaveFileas1Click();
  // Edit commands.
  void MenuUndoClick();
  void MenuRedoClick();
  void MenuReplaceClick();
  void MenuDataFilterClick();
  void MenuCopyChordsClick();
  // The undo history relabels and enables Undo and Redo through this.
  void SetUndoMenus(const std::string& undoCaption, bool undoEnabled, const std::string& redoCaption,
                    bool redoEnabled);

  // Files.
  void MenuOpenClick(bool import);
  void OpenFile1Click();
  void MenuNewClick();
  void NewFileRoutine(const std::string& templateFile);
  bool NewFileResult = false;
  void OpenRecentFile(int index);
  void RefreshRecentMenu();
  std::array<QAction*, 5> RecentItems{};
  // The File Open button's drop-down shows the recent files under "Open Recent".
  void FilePopupPopup();
  std::array<QAction*, 5> RecentPopupItems{};
  QAction* RecentSeparator = nullptr;
  QAction* MenuImport = nullptr;
  QAction* MenuSpace = nullptr;
  QAction* MenuFastFwd = nullptr;
  QAction* MenuPanic = nullptr;
  TPositionPanels* PositionPanels = nullptr;

  // Closing: the query that may refuse, the close, the form's end.
  void FormCloseQuery(bool& canClose);
  void FormClose();
  void FormDestroy();
  // File > Exit: stops playback, then closes as the close box does.
  void MenuExitClick();

  // Window layout: the placements of the window setup captured from the open
  // windows and applied to them.
  void CalcAllWindowPos();
  void AdjustAndSetupTheWindows();
  void GetWindowPlacementRec(QWidget* window, WindowPlacementRec& rec, bool clientCoords) const;
  void SetWindowPlacementRec(QWidget* window, const WindowPlacementRec& rec, bool show);
  void ActivateMdiChild(QWidget* window);
  // The child the applied setup made active, once the frame is enabled.
  void ActivatePendingChild();
  void ApplyWindowSetup();
  void ApplyDefaultWindowSetup();
  void ReapplyWindowSetup();
  void SetDawPluginMode(bool on);
  TDesktopMetrics DesktopMetrics() const;
  // The open editing window behind a handle (nullptr when none).
  QWidget* EditWindowWidget(HWND wnd) const;

  // Window arrangement and the frame's parts.
  void MenuTileClick();
  void MenuCascadeClick();
  void MenuArrangeIconsClick();
  void MenuCloseallClick();
  void MenuHideToolBarClick();
  void MenuHidePianoClick();
  void ToggleToolBarState();
  void TogglePianoState();
  // Opens the floating VU meters, or closes them when they are shown.
  void MenuShowVUMetersClick();
  void SetTotalToolHeight();
  void PossiblyMakeBigPianoVisible();
  void TogglePanel5Location();
  // The shown states are the settings' ToolBarVisible and PianoVisible.
  bool TransportAtBottom = false;
  int32_t TotalToolHeight = 0;
  TFrameResizeState FrameResize;
  QAction* MenuTile = nullptr;
  QAction* MenuCascade = nullptr;
  QAction* MenuArrangeIcons = nullptr;
  QAction* MenuCloseall = nullptr;
  QAction* MenuHideToolBar = nullptr;
  QAction* MenuHidePiano = nullptr;
  QAction* MenuPianoSettings = nullptr;
  QAction* MenuDefaultWindowSetup = nullptr;
  QAction* MenuStartDAWPluginMode = nullptr;
  QFrame* PanelWithCanvas2 = nullptr;  // the tool-bar area
  QFrame* Panel3 = nullptr;            // the big piano panel
  QWidget* Panel5 = nullptr;           // the transport strip
  // The keyboard strip and its tool-bar row (main_form_piano.cpp).
  void BuildPianoKeyboard();
  TPIANO* PIANO1 = nullptr;
  TBigSizeablePiano* BigSizeablePiano1 = nullptr;
  QToolBar* PianoBar = nullptr;
  // The Markers window, the event lists and the track sheet (main_form_eventlist.cpp).
  void BuildEventListMenus();
  void AddEventListToolButtons();
  void ShowMarkersWindow();
  void ReopenMarkersWindow();
  // The Tools palette (main_form_toolswin.cpp): shown or focused, and opened
  // again at start-up when the options say it was open.
  QPointer<QWidget> ToolsWindow;
  void ShowToolsWindow();
  void ReopenToolsWindow();
  void BuildToolsWindowCommands();
  void MenuEventListClick();
  void SwitchSingleStrokeHotKeys(bool enable, int window, int col, int justF);
  QWidget* MarkerWindow = nullptr;
  QAction* MenuShowMarkers = nullptr;
  QAction* MenuEventList = nullptr;
  QAction* MenuStaffView = nullptr;  // Window > Editing Windows > Notation

  // The menu table (main_form_menutable.cpp): the order of the menus, the
  // keys of every item, enabling while playing and the Paste state.
  void MenuEnable(bool playing);
  void EnablePaste(bool enabled);
  // WM_USER+110: 0 gives the keys back, an edit control's handle takes them.
  void SwitchAccelerators(WPARAM editControl);
  void ApplyMenuKeys(bool acceleratorsOn);
  // Text-editing mode: the comments window's memo or the song-title box that
  // took the keys, else null. Edit's Undo (0), Cut (1), Copy (2) and Paste
  // (3) then act on it; TextEditCommand answers false in song-editing mode.
  QWidget* TextEditTarget() const;
  bool TextEditCommand(int which);
  // Every item in menu order: the menu bar's menus, then the hidden items.
  std::vector<QAction*> ActionsInMenuOrder() const;
  QAction* MenuItem(const char* name) const;
  // The editing-side commands of the main menu (main_form_menucmds.cpp).
  void UpdateTheTempo(double bpm);
  void StepTheTempo(double step);
  void SetCurrentTempo();
  void MeasureOffsetPanelClick();
  void NewTempoMouseClick(bool equalPressed);
  void PlayFromStart();
  void RecordFromStart();
  // Record MIDI Only: onto a MIDI or empty track, without audio.
  void RecordMidiOnlyClick();
  // The record pop-up's modes and Record Wave and MIDI; each readies the
  // current track (or one the user picks) for its kind of take first.
  void RecordWaveAndMidiClick();
  void RecordAudioAndMidiClick();
  void RecordClickTrackClick();
  bool PrepareRecordTrack(bool midi, const QString& question);
  // WM_USER+311: the punch-in settings (not while playing).
  void ProcessPunchButton();
  void FromNow();
  void ThruNow();
  void NowToTick(int32_t tick);
  void SelectCurrentSection();
  void CtrlSpaceClick();
  void GoToMeasure();
  void MuteCurrentTrack(bool mute);
  void SaveTrackToFile();
  void SaveAllTracks(bool waveOnly);
  QWidget* TempoPercentButton = nullptr;
  QWidget* TransposeButton = nullptr;

  // File commands of the File menu, the window launchers, the Options and
  // Help commands and what other programs send (main_form_files.cpp,
  // main_form_windows.cpp, main_form_outside.cpp).
  void MenuOpenNextFileClick();
  void MenuOpenPreviousFileClick();
  // WM_USER+112 / +113: opens the next or previous song file of the folder.
  void AdjacentFileRoutine(bool forward);
  void MenuFileOpenBackupClick();
  void MenuOpenFromClipBoardClick();
  void MenuLoadScrapClick();
  void MenuSaveAsDefaultClick();
  void MenuSaveAsTemplateClick();
  void MenuNewTemplateClick();
  // The multi-instance launchers: the limit, reuse of a window on the track.
  QWidget* MenuPianoRollClick();
  // The GM, GS or XG reset on every open output port.
  void SendResetMessage(const uint8_t* bytes, int size);
  // The song's patches to every output port that caches them; while stopped
  // the engine first gets the song's tracks.
  void MenuCachePatchesNowClick();
  void MenuDrumPatchMapClick();
  void MenuClearDrumPatchMapClick();
  void SetDrumMapMenuText();
  // Clipboard changes of other programs: own clipboards emptied, Paste enabled.
  void ClipboardChanged();
  // Messages of add-ons and other programs; false when msg is none of them.
  bool OutsideMessage(uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  bool NextFileOK = false, PrevFileOK = false;
  uint32_t NextFileOKTime = 0, PrevFileOKTime = 0;
  QAction* MenuOpenNextFile = nullptr;
  QAction* MenuOpenPreviousFile = nullptr;
  QAction* MenuDrumPatchMap = nullptr;
  QAction* MenuOpenDXWindow = nullptr;
  QAction* MenuOpenDXiWindow = nullptr;
  QAction* MenuRunDLLorEXE = nullptr;
  QAction* MenuSelectDLLorEXE = nullptr;
  QAction* MenuTuner = nullptr;

  // The tool bars (main_form_toolbars.cpp, main_form_transportbar.cpp): the
  // button groups, the song panel and the second transport bar.
  void AdjustToolbarWidths();
  class TToolBars* ToolBars = nullptr;
  // The panels that hold the level meters and the load meter's caption.
  QWidget* LevelsPanel() const;
  QWidget* LoadMeterPanel() const;

  bool ShortcutsRemoved() const { return shortcutsRemoved_; }
  // The song's file name (CurrentSongFile); empty for an untitled song.
  const std::string& SongFileName() const;

 protected:
  // Minimised or shown again: the meters' input monitoring follows at once.
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  uint32_t lastWorkMs_ = 0;  // the main timer's last work (main_form_idle.cpp)
  void BuildMenus();
  // The Generate menu and the Generate button's drop-down (main_form_generate.cpp).
  void BuildGenerateMenus();
  void BuildGenerateButton();
  void BuildFileCommands();     // main_form_files.cpp
  void BuildWindowCommands();   // main_form_windows.cpp
  void BuildOutsideCommands();  // main_form_outside.cpp
  void BuildAudioToolsMenus();  // main_form_audiotools.cpp
  void CheckFileRequests();
  // The items of the position, punch, bars, chords, karaoke and click-track commands.
  void BuildClickBarsMenus();
  void BuildMidiSetupMenus();  // main_form_midisetup.cpp
  void BuildInstrumentMenus();  // main_form_instruments.cpp
  void BuildAudioImportMenus();  // main_form_audioimport.cpp
  void BuildStaffViewMenus();  // main_form_notedraw.cpp
  void BuildAudioEditMenus();  // main_form_audioedit.cpp
  void BuildAudioDeviceMenus();  // main_form_audiodev.cpp
  void MenuTestAudioPerformanceClick();
  void ConnectNotationWindow(QAction* item);
  void BuildPreferencesMenus();  // main_form_prefs.cpp
  void BuildPluginWindowMenus();  // main_form_plugwin.cpp
  void ReopenPluginHostWindow();
  void PostPluginHostIdle();
  QWidget* PluginHostWindow() const;
  void PlacePluginHostWindow();
  void StorePluginHostOptions();
  void EffectsChanged(int group);   // main_form_plugwin.cpp (WM_USER+111)
  void BuildToolBarAndStatus();
  void BuildTrackPopup();  // main_form_trackpopup.cpp
  void BuildToolBars();
  void BuildToolBarMenus();  // Help > About
  void BuildToolBarCommands();
  void BuildSecondTransportBar();
  void ApplyToolBarHints();
  // A skin's "embedded" pictures replace the drawn ones; with
  // "ButtonNameHints.Yes" every skinned control's hint is its name.
  void PossiblyLoadEmbeddedButtonImages();
  void LaySongPanel();
  void CreateStandingWindows();
  void SetStartupShortcuts();
  void EnableAndFocus();
  void EnableOrDisableAccelerators(bool remove);
  void OpenFirstSong();
  // Japanese chosen while the locale is not Japanese: a flash says displays may fail.
  void WarnJapaneseWithoutJapaneseLocale();
  // The Japanese interface's fonts of the main window and its tool bars.
  void ApplyJapaneseFonts();
  // The interface is Japanese exactly when it was so when the options were
  // last saved (the stored track-sheet widths and window setup fit it).
  static bool SameLanguageGroupAsOptions();
  void RefreshAfterLoad();
  void BuildTransportCommands();
  void BuildEditCommands();
  void BuildEditingCommands();
  // The channel (0 both, 1 left, 2 right) chosen in an audio edit window
  // showing the track (activeOnly: only when it is the active child).
  int AudioEditChannelOfTrack(int track, bool activeOnly = false) const;
  // Runs an edit command with that channel noted for the current track.
  void RunOnAudioEditChannel(bool activeOnly, const std::function<void()>& command);
  void BuildTransformCommands();
  // Ticks the resolution item of the song's resolution.
  void CheckResMenu();
  void InstallTransportHooks();
  // The main window's subscription to the song notices, from its making to its end.
  TSongNoticeSubscription SongNotices;
  void CloseClipboardAtExit();
  void BuildLayoutWatch();
  // Keeps the child's normal rectangle while it is minimised or maximised.
  void WatchPlacement(QMdiSubWindow* sub);
  void BuildFrameCommands();
  void BuildAudioRecordingCommands();  // main_form_audiorec.cpp
  void StartInputMonitoring();

  void BuildMenuTable();
  void BuildMenuCommands();
  void FromThruChanged();
  void OpenInPlaceEdit(QWidget* button, bool speed);
  void ResetEditWindowLists();
  // Places the standing windows where the window positions just read put them.
  void ApplyStandingWindowPlacements();
  // After a setup file was read: the tool bar, piano and VU meters follow its
  // switches, given the states the frame showed before the read.
  void RestoreFrameStates(uint8_t toolBar, uint8_t piano, bool vuShown);
  bool IsStandingWindowWidget(const QWidget* w) const;

  HWND handle_ = NullWindow;
  bool created_ = false;
  bool configRead_ = false;  // the configuration file was there at start-up
  bool showHandled_ = false;
  bool shortcutsRemoved_ = false;
  QPointer<QWidget> textEditTarget_;
  bool playRequested_ = false;
  bool closed_ = false;            // FormClose ran
  bool settingsWritten_ = false;   // the settings part of closing ran
  bool abandoned_ = false;         // the user quit during start-up
  QWidget* windowToActivate_ = nullptr;
  QWidget* windowToMaximize_ = nullptr;
  QRect dawBounds_;
  QObject* placementWatcher_ = nullptr;
  QPointer<QWidget> pendingActivate_;
  std::array<QWidget*, kStandingWindowCount> standing_{};
};

// The main window while it exists (nullptr otherwise).
TMainForm* MainForm();

// Options > Change Directory: asks for a folder and makes it the current
// folder and the one the open and save dialogs start in; a folder that cannot
// be entered changes nothing.
void ChangeCurrentFolder();
// Work for the main timer: playing, recording, audio flowing, the engine's
// notices, a plug-in window, a file request.
bool MainTimerHasWork();

// The user guide and the upgrade manual that Help opens: full file names in
// the program folder, empty when not named.
struct TManualNames {
  std::string UserGuide;
  std::string UpgradeManual;
};
extern TManualNames ManualNames;
// Reads them from "manualname.txt" in the program folder ("manualname" plus
// the language letter with a language set, when that file exists): the lines
// "MANUAL=" and "UPGRADEMANUAL=" (any case) name the documents.
void ReadManualNames();

}  // namespace vx
