// The main window's menus, tool bar and status bar. Items whose commands do
// not exist yet stay disabled.
#include <algorithm>

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <climits>

#include "core/ui/message_boxes.h"
#include "core/window_handles.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/alerter_form.h"
#include "editing/ui/entry_dialogs.h"
#include "mainwindow/joystick_log.h"
#include "platform/file_io.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "song/shared_globals.h"
#include "mainwindow/ui/main_form.h"
#include "editing/drums/drum_runs.h"
#include "mainwindow/ui/window_arrangement.h"
#include "mainwindow/ui/main_form_services.h"
#include "mainwindow/ui/main_form_chordscope.h"
#include "mainwindow/ui/main_form_mixdown.h"
#include "mainwindow/ui/main_form_print.h"
#include "mainwindow/ui/main_form_lyrics.h"
#include "mainwindow/ui/main_form_jukebox.h"
#include "mainwindow/ui/main_form_harmony.h"

namespace vx {

// The notation window's tool bar button (main_form_notedraw.cpp).
void AddNotationToolButton(TMainForm* form);

namespace {

// Appends an action to the menu and gives it the object name by which MenuItem, the key table and
// the enabling code find it later. Disabled is the default and it lasts: BuildMenuTable stores
// each action's enabled state as "vxRunnable", and TActionsByName::SetEnabled refuses to enable an
// item whose flag is false. Apart from the few items BuildMenuTable marks itself, an action must
// therefore be enabled before that method runs.
QAction* Item(QMenu* menu, const char* name, const QString& caption, bool enabled = false) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  a->setEnabled(enabled);
  return a;
}

// Check items always start disabled, since no enabled argument is passed on. Items sharing a group
// exclude each other, because a QActionGroup is exclusive by default; without a group the item is
// an independent toggle.
QAction* CheckItem(QMenu* menu, const char* name, const QString& caption, QActionGroup* group = nullptr) {
  QAction* a = Item(menu, name, caption);
  a->setCheckable(true);
  if (group) group->addAction(a);
  return a;
}

}  // namespace

// Creates the menus in an order the later steps depend on: BuildMidiSetupMenus, for one, appends
// to OptionsMenu, so that menu has to exist first. The order on the bar is not final, as
// BuildMenuTable takes the menus off and puts them back in its own sequence.
void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  FileMenu = bar->addMenu(tr("&File"));
  MenuNew = Item(FileMenu, "MenuNew", tr("&New"));
  // Keys set in this method are provisional. ApplyMenuKeys replaces the key of an item the key
  // table lists, and clears the key of an unlisted item if the table hands the same key to
  // another.
  MenuNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  MenuOpen = Item(FileMenu, "MenuOpen", tr("&Open..."));
  MenuOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  MenuSave = Item(FileMenu, "MenuSave", tr("&Save"));
  MenuSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  MenuSaveAs = Item(FileMenu, "MenuSaveAs", tr("Save &As..."));
  SaveasSelfpartselectionorwholetrack1 =
      Item(FileMenu, "SaveasSelfpartselectionorwholetrack1", tr("Save as Self (part selection or whole track)..."));
  FileMenu->addSeparator();
  MenuExit = Item(FileMenu, "MenuExit", tr("E&xit"), true);
  connect(MenuExit, &QAction::triggered, this, [this] { MenuExitClick(); });

  EditMenu = bar->addMenu(tr("&Edit"));
  MenuUndo = Item(EditMenu, "MenuUndo", QString::fromStdString(PSNoControls(287)));
  MenuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  EditMenu->addSeparator();
  // The captions of Cut, Copy and Paste given here are replaced by SwitchAccelerators, which uses
  // one set of catalogue texts while a text box is the edit target and another for song editing.
  MenuCut = Item(EditMenu, "MenuCut", tr("Cu&t"));
  MenuCopy = Item(EditMenu, "MenuCopy", tr("&Copy"));
  MenuPaste = Item(EditMenu, "MenuPaste", tr("&Paste"));
  MenuOneTrackPaste = Item(EditMenu, "MenuOneTrackPaste", tr("Paste to &One Track"));
  MenuDelete = Item(EditMenu, "MenuDelete", tr("&Delete"));

  TransportMenu = bar->addMenu(tr("&Transport"));
  MenuPlay = Item(TransportMenu, "MenuPlay", tr("&Play"));
  MenuStop = Item(TransportMenu, "MenuStop", tr("&Stop"));
  MenuRewind = Item(TransportMenu, "MenuRewind", tr("&Rewind"));
  MenuRecord = Item(TransportMenu, "MenuRecord", tr("R&ecord"));
  TransportMenu->addSeparator();
  MenuAutoRewind = CheckItem(TransportMenu, "MenuAutoRewind", tr("&Auto-Rewind"));
  QMenu* rewindMenu = TransportMenu->addMenu(tr("Auto-Rewind &Mode"));
  auto* rewindGroup = new QActionGroup(this);
  Recordingonly1 = CheckItem(rewindMenu, "Recordingonly1", tr("Recording only"), rewindGroup);
  PlaybackOnly1 = CheckItem(rewindMenu, "PlaybackOnly1", tr("Playback only"), rewindGroup);
  Bothrecordingandplayback1 =
      CheckItem(rewindMenu, "Bothrecordingandplayback1", tr("Both recording and playback"), rewindGroup);
  AutoRewindDisabled = CheckItem(rewindMenu, "AutoRewindDisabled", tr("Disabled"), rewindGroup);
  MenuAutoSyncChase = CheckItem(TransportMenu, "MenuAutoSyncChase", tr("Auto Sync &Chase"));
  QMenu* syncMenu = TransportMenu->addMenu(tr("S&ync"));
  // The name goes on the submenu's own action, since that is the object the searches by name look
  // for.
  syncMenu->menuAction()->setObjectName("MenuSyncSource");
  // The sync item names the source in force: "Sync Source [Internal]".
  connect(TransportMenu, &QMenu::aboutToShow, this, [syncMenu] {
    // Read afresh each time the Transport menu opens, so the caption cannot lag behind a mode
    // changed elsewhere. Without Song.Switches the mode counts as 1, and every value other than 2
    // or 3 selects text 940.
    const uint8_t mode = Song.Switches ? Song.Switches->SyncMode.load() : 1;
    std::string source = PS(mode == 2 ? 941 : mode == 3 ? 942 : 940);
    // Drops the first ampersand, which marks the mnemonic in the source's own caption; left in, it
    // would mark a letter of this caption too. "&Internal" becomes "Internal".
    if (const size_t amp = source.find('&'); amp != std::string::npos) source.erase(amp, 1);
    syncMenu->menuAction()->setText(QString::fromStdString(PS(939) + " [" + source + "]"));
  });
  auto* syncGroup = new QActionGroup(this);
  MenuInternalSync = CheckItem(syncMenu, "MenuInternalSync", tr("&Internal"), syncGroup);
  MenuMIDISync = CheckItem(syncMenu, "MenuMIDISync", tr("&MIDI Sync"), syncGroup);
  MenuSMPTESync = CheckItem(syncMenu, "MenuSMPTESync", tr("MTC/&SMPTE"), syncGroup);
  MenuPlayAt100Percent = CheckItem(TransportMenu, "MenuPlayAt100Percent", tr("Play at &100%"));

  WindowMenu = bar->addMenu(tr("&Window"));
  // The loop index doubles as the TStandingWindow value and as the index into WindowLaunchers and
  // standing_, so the enum has to run from 0 without gaps.
  for (int i = 0; i < kStandingWindowCount; ++i) {
    const auto which = static_cast<TStandingWindow>(i);
    WindowLaunchers[i] = Item(WindowMenu, "WindowLauncher", QString::fromStdString(StandingWindowCaption(which)));
    // Replaces the shared name with a distinct one, such as "WindowLauncher0" for the first. With
    // equal names ApplyMenuKeys would give a key to the first launcher alone.
    WindowLaunchers[i]->setObjectName(QStringLiteral("WindowLauncher%1").arg(i));
    if (which == TStandingWindow::Mixer) WindowLaunchers[i]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_8));
    if (which == TStandingWindow::Tracks) WindowLaunchers[i]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    connect(WindowLaunchers[i], &QAction::triggered, this, [this, i] {
      // The pointer is looked up when the item is triggered, not when the menu is built, so the
      // windows may be created later. A null entry makes the command do nothing.
      if (QWidget* w = standing_[i]) {
        // A minimised child comes back at its size before it becomes active.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
          if (sub->isMinimized()) sub->showNormal();
          RestoreUntiledGeometry(sub);
          sub->show();
          // Placed while minimized, it may lie outside the client area: bring it in.
          FitSubWindow(ClientArea, sub);
          ClientArea->setActiveSubWindow(sub);
        }
        // Needed even after the frame was shown, because the inner widget has a visibility of its
        // own. For a window without an MDI frame it is the only show.
        w->show();
        w->setFocus();
      }
    });
  }

  WindowMenu->addSeparator();
  MenuPianoRollWindow = Item(WindowMenu, "MenuPianoRollWindow", tr("&Piano Roll Window"));
  connect(MenuPianoRollWindow, &QAction::triggered, this, [this] { OpenEditWindow(TEditWindowKind::PianoRoll); });
  BuildEventListMenus();
  BuildStaffViewMenus();

  OptionsMenu = bar->addMenu(tr("&Options"));
  SongSettings1 = Item(OptionsMenu, "SongSettings1", QString::fromStdString(PS(5874)));
  // No member keeps this action or the next; the menu owns them and they are reached by object
  // name.
  Item(OptionsMenu, "MIDI1", QString::fromStdString(PS(2256)));
  Item(OptionsMenu, "Audio1", QString::fromStdString(PS(1524)));
  Generate1 = Item(OptionsMenu, "Generate1", tr("&Generate"));
  SongGeneration1 = Item(OptionsMenu, "SongGeneration1", tr("Song Generation..."));
  MenuConvertHNTracks = Item(OptionsMenu, "MenuConvertHNTracks", tr("Convert Generated Tracks"));
  MenuAddHNTracks = Item(OptionsMenu, "MenuAddHNTracks", tr("Add Generated Tracks"));
  // Shown only in debug mode ("Debug.txt" in the program folder).
  QMenu* debug = OptionsMenu->addMenu(tr("&Debug"));
  // Keeping the submenu's action lets the whole Debug menu be shown or hidden through one object.
  Debug1 = debug->menuAction();
  Debug1->setObjectName("Debug1");
  connect(Item(debug, "SavetheStringListtoJoyStickEventsTxt1", tr("Save String List to JoyStickEvents.Txt"), true),
          &QAction::triggered, this, [] {
            std::string text;
            for (const std::string& line : LogFileStringList) text += line + "\r\n";
            // The parts are joined without a separator, so ProgramFolderPath has to end in one.
            const std::string path = ProgramFolderPath() + "JoyStickEvents.txt";
            if (WriteFileReplacing(path, text)) ShowFlashMessage(7000, "file saved to disk");
            else ErrorMessageBox(path + ": the file could not be written");
          });
  connect(Item(debug, "ClearTheStringList1", tr("Clear The String List"), true), &QAction::triggered, this, [] {
    LogFileStringList.clear();
    ShowAlert("string list cleared", 7000);
  });
  connect(Item(debug, "DebugRemoteUCommand1", tr("Debug RemoteU Command"), true), &QAction::triggered, this, [this] {
    int32_t wParam = 0, lParam = 0;
    // Either prompt returning false ends the command with nothing sent.
    if (!InputIntegerValue(wParam, INT32_MIN, INT32_MAX, 11, 0, "Enter WParam (as a longint)", this)) return;
    if (!InputIntegerValue(lParam, INT32_MIN, INT32_MAX, 11, 0, "Enter LParam (as a longint)", this)) return;
    // The step through uint32_t prevents sign extension where WPARAM is 64 bits wide: -1 arrives
    // as 0xFFFFFFFF. lParam is passed on with its sign.
    SendMessage(MainWindowHandle, WM_USER + 262, static_cast<WPARAM>(static_cast<uint32_t>(wParam)), lParam);
  });
  // OptionsItem, used in there, leaves its actions enabled, unlike Item, so they count as runnable
  // without further steps.
  BuildMidiSetupMenus();
  BuildInstrumentMenus();
  BuildAudioImportMenus();
  BuildPreferencesMenus();
  BuildPluginWindowMenus();
  BuildGenerateMenus();

  HelpMenu = bar->addMenu(tr("&Help"));
  TarnwellUserManual1 = Item(HelpMenu, "TarnwellUserManual1", QString::fromStdString(PS(5569)));
  MenuAbout = Item(HelpMenu, "MenuAbout", tr("&About..."));

  // Single-key shortcuts live on a menu that is never shown; the actions are
  // added to the window so their keys work all the same.
  ShortcutsMenu = new QMenu(tr("Shortcuts"), this);
  ShortcutsMenu->setObjectName("ShortcutsMenu");
  // ActionsInMenuOrder walks this menu after the menu bar, so if a name occurs in both, the
  // visible item gets the key.
  MenuKeyPadZero = Item(ShortcutsMenu, "MenuKeyPadZero", tr("Stop/Play"));
  MenuP = Item(ShortcutsMenu, "MenuP", tr("Play"));
  addAction(MenuKeyPadZero);
  addAction(MenuP);
  BuildEditingCommands();
  BuildTransformCommands();
  BuildFileCommands();
  BuildWindowCommands();
  BuildPrintMenus(this);
  BuildLyricsMenus(this);
  BuildJukeboxMenus(this);
  BuildOutsideCommands();
  BuildAudioEditMenus();
  BuildAudioDeviceMenus();
  BuildMixdownMenus(this);
  BuildChordscopeMenus(this);
  BuildAudioToolsMenus();
  BuildHarmonyMenus(this);
  // The audio drum dialog, over a range and a track of its own choosing.
  QAction* fill = TrackMenu->addAction(QString::fromStdString(PS(3190)));
  // TrackMenu has to exist by now, and none of this method's own lines creates it, so this block
  // cannot simply move up. The action bypasses Item and is therefore enabled from the start.
  fill->setObjectName("MenuFillTrackWithVivobeats");
  connect(fill, &QAction::triggered, this, [this] {
    // Playback is stopped before the dialog opens; without Song.Switches the clock counts as not
    // running.
    if (Song.Switches && Song.Switches->ClockRunning.load()) StopButtonClick();
    RunAudioDrumDialog();
  });
  BuildServicesCommands(this);
  BuildToolBarMenus();
}

// Must run after BuildMenus, because the bar shows the very same QAction objects as the Transport
// menu. Enabling or disabling a menu item thus changes its button as well, with no code to keep
// them in step.
void TMainForm::BuildToolBarAndStatus() {
  TransportBar = addToolBar(tr("Transport"));
  TransportBar->setObjectName("TransportPanel");
  TransportBar->setMovable(false);
  TransportBar->addAction(MenuRewind);
  TransportBar->addAction(MenuStop);
  TransportBar->addAction(MenuPlay);
  TransportBar->addAction(MenuRecord);
  TransportBar->addSeparator();
  AddEventListToolButtons();
  AddNotationToolButton(this);
  BuildTrackPopup();
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  // The row starts empty and without margins, so widgets put into it later use the panel's full
  // height.
  auto* panelRow = new QHBoxLayout(Panel1);
  panelRow->setContentsMargins(0, 0, 0, 0);
  TransportBar->addWidget(Panel1);

  StatusPanel1 = new QLabel(this);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel2 = new QLabel(this);
  StatusPanel2->setObjectName("StatusPanel2");
  statusBar()->setObjectName("StatusBar1");
  // The numbers are stretch factors: of 900 spare pixels the first label gets about 300 and the
  // second about 600.
  statusBar()->addWidget(StatusPanel1, 1);
  statusBar()->addWidget(StatusPanel2, 2);
}

// True passes 1, which is non-zero and so takes the accelerators away, but is not the address of a
// text box, so the Edit menu keeps its song-editing commands. False passes 0 and brings the keys
// back.
void TMainForm::EnableOrDisableAccelerators(bool remove) { SwitchAccelerators(remove ? 1 : 0); }

}  // namespace vx
