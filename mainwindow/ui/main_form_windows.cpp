// Window launchers and window shortcuts: Ctrl+digit for the standing
// windows, the multi-instance editing windows with their limit and reuse,
// and the window-setup launchers of the kinds that exist.
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <utility>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/ui/message_boxes.h"
#include "editing/range_helpers.h"
#include "settings/ini_variables.h"
#include "settings/window_positions.h"
#include "songfiles/small_files.h"
#include "mainwindow/menu_rules.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/window_arrangement.h"
#include "mainwindow/ui/window_launchers.h"
#include "audiowork/editing/ui/audio_edit_window.h"
#include "notation/windows/leadsheet/ui/lead_sheet_window.h"
#include "notation/windows/ui/staff_window.h"
#include "mainwindow/window_layout.h"
#include "views/midi/ui/event_list.h"
#include "views/midi/ui/piano_roll.h"

namespace vx {

namespace {

// The owner each not-yet-built window waits for; its item stays disabled.
QAction* WaitingItem(TMainForm* form, QMenu* menu, const char* name, const QString& caption,
                     const QKeySequence& key = {}) {
  QAction* a = menu->addAction(caption);
  // The object name is the handle by which other code finds the item to enable it, so changing a
  // name here cuts that link.
  a->setObjectName(QString::fromLatin1(name));
  if (!key.isEmpty()) a->setShortcut(key);
  // A disabled action does not answer its shortcut either, so the key stays dead until the item is
  // enabled.
  a->setEnabled(false);
  (void)form;
  return a;
}

void BringForward(QWidget* w) {
  // A window inside the MDI area has a QMdiSubWindow as parent; that frame must be restored and
  // activated, since showing the inner widget alone would not bring it up. Other windows are just
  // shown and given the focus.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
    sub->showNormal();
    if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
  }
  w->show();
  w->setFocus();
}

}  // namespace

void TMainForm::BuildWindowCommands() {
  // Ctrl+1 .. Ctrl+9 bring the standing windows up; a window that is not
  // built leaves its launcher (and so its key) disabled.
  static const std::pair<TStandingWindow, int> kKeys[] = {
      {TStandingWindow::Tracks, Qt::Key_1},   {TStandingWindow::Bars, Qt::Key_2},
      {TStandingWindow::Chords, Qt::Key_3},   {TStandingWindow::TempoMap, Qt::Key_4},
      {TStandingWindow::Comments, Qt::Key_5}, {TStandingWindow::Sysex, Qt::Key_6},
      {TStandingWindow::Guitar, Qt::Key_7},   {TStandingWindow::Mixer, Qt::Key_8},
      {TStandingWindow::TrackSheet, Qt::Key_9}};
  // The enum value is the index into WindowLaunchers, so the launchers must exist before this
  // runs.
  for (const auto& [which, key] : kKeys)
    WindowLaunchers[static_cast<int>(which)]->setShortcut(QKeySequence(Qt::CTRL | key));

  // Opening the Window menu refreshes it: every item naming a standing window
  // carries that window's key hint and is ticked while the window is active.
  connect(WindowMenu, &QMenu::aboutToShow, this, [this] {
    // Must stay in the order of kKeys, because the index found in the names is used to look up the
    // window there: id 61 is at index 7, which kKeys gives as the Mixer with Ctrl+8.
    static const int kNameIds[] = {62, 55, 901, 57, 58, 59, 60, 61, 2182};
    std::vector<std::string> names;
    for (int id : kNameIds) names.push_back(PS(id));
    QMdiSubWindow* active = ClientArea ? ClientArea->activeSubWindow() : nullptr;
    for (QAction* item : WindowMenu->actions()) {
      if (item->isSeparator() || item->menu()) continue;
      const int named = StandingWindowInCaption(item->text().toStdString(), names);
      if (named < 0) continue;
      // The text may already carry the key hint from an earlier opening of the menu, so both
      // caption helpers have to cope with a caption they have already been given.
      item->setText(QString::fromStdString(CaptionWithWindowKey(item->text().toStdString(), named)));
      const TStandingWindow which = kKeys[named].first;
      QWidget* w = StandingWindow(which);
      bool on = w && active && active->widget() == w;
      // The comments window can also stand outside the MDI area; the active subwindow then says
      // nothing about it, and its own active state is asked instead.
      if (which == TStandingWindow::Comments && w && w->isWindow()) on = w->isActiveWindow();
      item->setCheckable(true);
      item->setChecked(on);
    }
    ListOpenWindows(this, WindowMenu);
  });

  // Ctrl+G is taken and does nothing.
  QAction* ctrlG = ShortcutsMenu->addAction(tr("Menu CtrlG"));
  ctrlG->setObjectName("MenuCtrlG");
  ctrlG->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  // Adding the action to the form as well ties the key to the form itself and not only to the
  // menu.
  addAction(ctrlG);

  MenuPianoRollWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
  // Removes the handlers this form connected to the item before; otherwise one click would run
  // them as well as MenuPianoRollClick.
  disconnect(MenuPianoRollWindow, &QAction::triggered, this, nullptr);
  connect(MenuPianoRollWindow, &QAction::triggered, this, [this] { MenuPianoRollClick(); });

  // Null when the menu is still empty, in which case insertMenu simply appends.
  QAction* first = WindowMenu->actions().value(0);
  QMenu* editors = new QMenu(tr("&Editing Windows"), this);
  editors->setObjectName("EditingWindowsMenu");
  WindowMenu->insertMenu(first, editors);
  ConnectNotationWindow(WaitingItem(this, editors, "MenuNotation", tr("&Notation"), QKeySequence(Qt::ALT | Qt::Key_F2)));
  WaitingItem(this, editors, "MenuLeadSheetWindow", tr("&Lead Sheet Window"),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F2));
  WaitingItem(this, editors, "MenuBigLyricsWindow", tr("Big &Lyrics Window"), QKeySequence(Qt::SHIFT | Qt::Key_F2));
  WaitingItem(this, editors, "MenuAudioEditWindow", tr("&Audio Edit Window"), QKeySequence(Qt::CTRL | Qt::Key_F2));
  WaitingItem(this, editors, "MenuPrint", tr("&Print"));
  WaitingItem(this, editors, "MenuShowKarForm", tr("Show &Karaoke Window"));
  WaitingItem(this, editors, "MenuShowVUMeters", tr("&Show VU Meters"));
  WaitingItem(this, editors, "MenuShowBigClock", tr("Show Big Cloc&k Window"));
  WaitingItem(this, editors, "ShowBigPianoWindow1", tr("Show Big &Piano Window"));
  // BuildVideoMenu finds this item and VideoWindow1 by their object names, enables them and lets
  // both open the same video window.
  WaitingItem(this, editors, "ShowVideoWindow1", tr("Show Video Window"));
  WaitingItem(this, editors, "VideoWindow1", tr("Video Player Window"));
  WaitingItem(this, editors, "ChordsWindow1", tr("Chords Window..."));
  QAction* mixer = editors->addAction(tr("Mixer Window"));
  mixer->setObjectName("VolumeMixer1");
  connect(mixer, &QAction::triggered, this, [this] {
    // The item is always enabled, so a mixer that does not exist is handled here by doing nothing.
    if (QWidget* w = StandingWindow(TStandingWindow::Mixer)) ActivateMdiChild(w);
  });

  // Window setups kept in files of their own.
  QMenu* setups = new QMenu(tr("Window &Setup"), this);
  setups->setObjectName("WindowSetupMenu");
  WindowMenu->addMenu(setups);
  // The text after the tab is only shown as a key hint; it sets no shortcut, unlike the
  // setShortcut call for saving below.
  QAction* load = setups->addAction(tr("&Load Window Setup...") + "\tShift+F3");
  load->setObjectName("MenuLoadWindowSetup");
  connect(load, &QAction::triggered, this, [this] {
    CalcAllWindowPos();
    // Taken before the setup file is loaded, because RestoreFrameStates needs the states from
    // before the load. When loading returns false, nothing further is applied.
    const uint8_t toolBar = Ini.ToolBarVisible, piano = Ini.PianoVisible;
    const bool vuShown = Leds.VUWindowOpen;
    if (!LoadWindowSetupFile()) return;
    RestoreFrameStates(toolBar, piano, vuShown);
    // Messages still waiting are handled first, so that ReapplyWindowSetup does not run ahead of
    // them.
    DispatchPostedMessages();
    ReapplyWindowSetup();
  });
  QAction* save = setups->addAction(tr("&Save Window Setup..."));
  save->setObjectName("MenuSaveWindowSetup");
  save->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F4));
  connect(save, &QAction::triggered, this, [this] {
    CalcAllWindowPos();
    SaveWindowSetupFile();
  });

  // A window setup reopens event lists through the launcher of their kind.
  TEditWindowLauncher& lists = EditWindowLauncher(TEditWindowKind::EventList);
  lists.Open = [] { return MainForm() ? MainForm()->OpenEditWindow(TEditWindowKind::EventList) : nullptr; };
  lists.KindValue = [](QWidget* w) -> int32_t {
    auto* list = qobject_cast<TEventList*>(w);
    // A list with none or several tracks selected gives -1, which never equals the track
    // ReuseEditWindow looks for, as that is at least 1.
    return list && list->NumSelected == 1 ? list->LastSelected : -1;
  };
}

QWidget* TMainForm::MenuPianoRollClick() {
  const TEditWindowList& rolls = EditWindows.List(TEditWindowKind::PianoRoll);
  // The same as "at least kMaxEditWindowsOfKind": the window that would exceed the limit is
  // refused with a message, and the caller gets null.
  if (rolls.Windows.size() > static_cast<size_t>(kMaxEditWindowsOfKind - 1)) {
    OKMessageBox(PS(3738) + "\n\n" + PS(3739));
    return nullptr;
  }
  // With exactly one track selected, a roll already on the current track comes forward.
  if (CountSelectedMidiTracks() == 1 && Song.TrackVars) {
    const int32_t wanted = Song.TrackVars->CurrentTrack;
    QWidget* found = nullptr;
    // Does not stop at the first match: each roll on the track comes forward, and the last one is
    // returned.
    for (HWND wnd : rolls.Windows)
      if (TPianoRoll* roll = TPianoRoll::FromHandle(wnd); roll && roll->TrackNumber == wanted) {
        BringForward(roll);
        found = roll;
      }
    if (found) return found;
  }
  return OpenEditWindow(TEditWindowKind::PianoRoll);
}

}  // namespace vx

namespace vx {

namespace {

// A notation, lead sheet or audio edit window turns to another track.
void SwitchEditWindowTrack(TEditWindowKind kind, QWidget* w, int32_t track) {
  // The widget's real type decides, not kind. The callers pass a track of at least 1; combo
  // entries count from 0, so track 5 is entry 4. A combo without that entry keeps its choice.
  if (auto* staff = qobject_cast<TStaffWindow*>(w)) {
    if (staff->TrackNameCombo && track - 1 < staff->TrackNameCombo->count()) {
      staff->TrackNameCombo->setCurrentIndex(track - 1);
      // Called directly, so the window turns to the track without depending on which signal
      // setCurrentIndex sends.
      staff->TrackNameComboChange(track - 1);
    }
    staff->setWindowTitle(QString::fromStdString(PS(460)) + QString::number(track));
  } else if (auto* sheet = qobject_cast<TLeadSheetWindow*>(w)) {
    sheet->TrackNumber = track;
    sheet->AllowMultipleTracks = false;
    // SendMessage returns only after the message is handled, so the track number and the
    // single-track flag must be set before it and the redraw must follow it.
    SendMessage(sheet->Handle, WM_USER + 1, 0, 0);
    sheet->setWindowTitle(QString::fromStdString(PS(1725)) + " " + QString::number(track));
    sheet->RedrawScreen();
  } else if (auto* audio = qobject_cast<TAudioEditWindow*>(w)) {
    audio->SetTrack(track);
  }
  (void)kind;
}

}  // namespace

QWidget* TMainForm::ReuseEditWindow(TEditWindowKind kind) {
  // Falls back to track 1 when there is no current track, which keeps track at 1 or more for the
  // comparisons below.
  int32_t track = Song.TrackVars && Song.TrackVars->CurrentTrack >= 1 ? Song.TrackVars->CurrentTrack : 1;
  // A window setup being applied names the track of the next window.
  if (WindowLayoutVars.NextWindowPlacement.Width != 0 && WindowLayoutVars.NextWindowPlacement.Track >= 1 &&
      WindowLayoutVars.NextWindowPlacement.Track <= kSongTrackCount)
    track = WindowLayoutVars.NextWindowPlacement.Track;
  // The lead sheet looks for a window only when one track is chosen.
  if (kind == TEditWindowKind::LeadSheet && CountSelectedMidiTracks() > 1) return nullptr;
  // A button launch without Ctrl may take over a window showing another track; with Ctrl, or from
  // elsewhere, only a window already on the track counts.
  const bool anyWindow = LaunchFromButton && !(QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
  const TEditWindowLauncher& launcher = EditWindowLauncher(kind);
  QWidget* found = nullptr;
  // A copy, so the loop is not disturbed if activating or switching a window changes the form's
  // list.
  const std::vector<HWND> windows = EditWindows.List(kind).Windows;
  for (HWND wnd : windows) {
    QWidget* w = EditWindowWidget(wnd);
    if (!w) continue;
    // A kind without KindValue counts as 0, which matches no track, so its windows are reused only
    // when any window will do.
    const int32_t shown = launcher.KindValue ? launcher.KindValue(w) : 0;
    // With track 3 wanted and windows on tracks 1 and 3, a menu launch brings up only the second.
    // A plain button launch turns the first to track 3 and brings up both.
    if (shown != track && !anyWindow) continue;
    if (LaunchFromButton && shown != track) SwitchEditWindowTrack(kind, w, track);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
      sub->showNormal();
      ClientArea->setActiveSubWindow(sub);
    } else {
      w->showNormal();
      w->raise();
      w->activateWindow();
    }
    found = w;
  }
  // The last window brought forward, or null when none could be reused.
  return found;
}

}  // namespace vx
