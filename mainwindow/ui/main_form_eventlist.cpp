// The main window's side of the Markers window, the event lists and the
// track sheet: their Window menu items and tool bar buttons, the reopening
// of the Markers window at start-up, and the switching of the single-stroke
// transport keys while a grid is typed into.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableWidget>
#include <QToolBar>

#include <algorithm>

#include "chords/copy_chords.h"
#include "song/event_list.h"
#include "editing/song_range_edits.h"
#include "editing/ui/marker_range_dialogs.h"
#include "song/marker_edit.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/window_handles.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/window_layout.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/tranzport.h"
#include "mainwindow/ui/window_arrangement.h"
#include "mainwindow/ui/program_install.h"
#include "settings/main_options.h"
#include "transport/position_displays.h"
#include "transport/transport.h"
#include "settings/window_positions.h"
#include "views/midi/midi_view_hooks.h"
#include "views/midi/ui/event_list.h"
#include "views/midi/ui/marker_form.h"
#include "views/midi/ui/track_sheet.h"

namespace vx {

namespace {

constexpr int kMarkerPlacement = 12;  // "MARKERWINDOW=" of the window placements

// A child window's position is that of the frame around it, so the parent is measured when there
// is one. State is 0 for normal, 1 for minimized and 2 for maximized.
void SavePlacement(QWidget* w, int index) {
  QWidget* frame = w->parentWidget() ? w->parentWidget() : w;
  WindowPlacementRec& p = WinPos.WindowPlacements[index];
  p.State = frame->isMinimized() ? 1 : (frame->isMaximized() ? 2 : 0);
  const QRect r = frame->geometry();
  p.Left = r.left();
  p.Top = r.top();
  p.Width = r.width();
  p.Height = r.height();
}

// A record of 20 pixels or less in either direction, such as one never filled in, is ignored, and
// the window keeps the size its caller gave it. The saved State is not applied here.
void RestorePlacement(QMdiSubWindow* sub, int index) {
  const WindowPlacementRec& p = WinPos.WindowPlacements[index];
  if (p.Width > 20 && p.Height > 20) sub->setGeometry(p.Left, p.Top, p.Width, p.Height);
}

}  // namespace

void TMainForm::BuildEventListMenus() {
  MenuEventList = WindowMenu->addAction(tr("&Event List"));
  MenuEventList->setObjectName("MenuEventList");
  MenuEventList->setShortcut(QKeySequence(Qt::Key_F2));
  connect(MenuEventList, &QAction::triggered, this, [this] { MenuEventListClick(); });
  // The item is enabled only if the event list's factory is already registered, so
  // InstallEventListWindows has to run before this menu is built.
  MenuEventList->setEnabled(EditWindowFactory(TEditWindowKind::EventList) != nullptr);

  MenuShowMarkers = WindowMenu->addAction(tr("Show &Markers Window"));
  MenuShowMarkers->setObjectName("MenuShowMarkers");
  connect(MenuShowMarkers, &QAction::triggered, this, [this] { ShowMarkersWindow(); });

  // The track sheet's launcher carries Ctrl+9.
  QAction* sheet = WindowLaunchers[static_cast<int>(TStandingWindow::TrackSheet)];
  // A shortcut the launcher already has is left alone, and there may be no launcher at all.
  if (sheet && sheet->shortcut().isEmpty()) sheet->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_9));
}

void TMainForm::AddEventListToolButtons() {
  // The Markers group: open the window and press its Insert or Delete button.
  QAction* insert = TransportBar->addAction(tr("Insert Marker"));
  insert->setObjectName("LMDSpeedButton55");
  // ShowMarkersWindow runs first so that there is a form whose button can be pressed. The instance
  // is still tested before use, and the Delete button below works the same way.
  connect(insert, &QAction::triggered, this, [this] {
    ShowMarkersWindow();
    if (TMarkerForm* form = TMarkerForm::Instance()) form->InsertButtonClick();
  });
  QAction* remove = TransportBar->addAction(tr("Delete Marker"));
  remove->setObjectName("LMDSpeedButton56");
  connect(remove, &QAction::triggered, this, [this] {
    ShowMarkersWindow();
    if (TMarkerForm* form = TMarkerForm::Instance()) form->DeleteButtonClick(true);
  });
  QAction* window = TransportBar->addAction(tr("Markers"));
  window->setObjectName("LMDSpeedButton58");
  connect(window, &QAction::triggered, this, [this] { ShowMarkersWindow(); });
  TransportBar->addSeparator();
}

// There is one Markers window at most. An existing one is brought back from minimized, made active
// and focused; otherwise a new one is built, placed and tied to the fields that track it.
void TMainForm::ShowMarkersWindow() {
  if (auto* form = qobject_cast<TMarkerForm*>(MarkerWindow)) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
      sub->showNormal();
      ClientArea->setActiveSubWindow(sub);
      sub->raise();
    }
    form->setFocus();
    return;
  }
  auto* form = new TMarkerForm();
  MarkerWindow = form;
  MainWin.MarkersWindowHandle = form->Handle();
  // Remembered so that ReopenMarkersWindow opens the window again at the next start; the
  // MarkerWindowClosed hook clears it.
  MainOptions.SetBool(MainOpt::MarkerWindowOpen, true);
  QMdiSubWindow* sub = ClientArea->addSubWindow(form);
  // Closing the frame deletes it together with the form inside, and that is what sets off the
  // destroyed handler connected below.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->resize(form->size().expandedTo(sub->minimumSizeHint()));
  // The order counts: the form's own size is the fallback, a usable saved placement replaces it,
  // and FitSubWindow has the last word once the window is shown.
  RestorePlacement(sub, kMarkerPlacement);
  sub->show();
  FitSubWindow(ClientArea, sub);
  // The form is already going away here, so its address is only compared and never followed. The
  // comparison keeps a late signal from an old form from clearing the fields of a newer one.
  connect(form, &QObject::destroyed, this, [this, form] {
    if (MarkerWindow == form) {
      MarkerWindow = nullptr;
      MainWin.MarkersWindowHandle = NullWindow;
    }
  });
  form->UpdateLocation();
  form->DG1->setFocus();
}

void TMainForm::ReopenMarkersWindow() {
  if (MainOptions.GetBool(MainOpt::MarkerWindowOpen) && !MarkerWindow) ShowMarkersWindow();
}

// Opens another event list unless one already shows just the track in question. At the limit of
// windows for this kind, the flash message is the only result.
void TMainForm::MenuEventListClick() {
  const TEditWindowList& lists = EditWindows.List(TEditWindowKind::EventList);
  if (lists.Windows.size() >= static_cast<size_t>(kMaxEditWindowsOfKind)) {
    ShowFlashMessage(7000, PS(273));
    return;
  }
  // One track chosen and a list already showing only it: that list comes up.
  int chosen = 0, count = 0;
  // The current track counts even when it isn't selected, but a track that is both counts once.
  // Current track 3 with only track 7 selected gives a count of 2, so no existing list is looked
  // for and a new one opens. The chosen track means something only when the count is 1.
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (IsTrackSelected(t) || (Song.TrackVars && Song.TrackVars->CurrentTrack == t)) {
      chosen = t;
      ++count;
    }
  bool raised = false;
  if (count == 1)
    for (HWND wnd : lists.Windows)
      if (TEventList* w = TEventList::FromHandle(wnd); w && w->NumSelected == 1 && w->LastSelected == chosen) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
          sub->showNormal();
          ClientArea->setActiveSubWindow(sub);
        }
        raised = true;
      }
  if (!raised) OpenEditWindow(TEditWindowKind::EventList);
}

namespace {

// Set by the track sheet's factory and cleared when the sheet is destroyed, so
// StoreTrackSheetWidths can be called at any time and does nothing without a sheet.
TTrackWindow* g_trackSheet = nullptr;

}  // namespace

void StoreTrackSheetWidths() {
  if (g_trackSheet) g_trackSheet->StoreTrackFieldWidths();
}

void InstallEventListWindows() {
  RegisterStandingWindow(TStandingWindow::TrackSheet, [](TMainForm*) -> QWidget* {
    auto* sheet = new TTrackWindow();
    TrackSheetHandle = sheet->Handle();
    g_trackSheet = sheet;
    // The handle and the pointer are cleared together, because other code tests the handle to
    // learn whether a sheet exists.
    QObject::connect(sheet, &QObject::destroyed, [] {
      TrackSheetHandle = NullWindow;
      g_trackSheet = nullptr;
    });
    sheet->setWindowState(Qt::WindowMinimized);
    return sheet;
  });
  RegisterEditWindow(TEditWindowKind::EventList, [](TMainForm*) -> QWidget* {
    // A window setup being applied names the shown track, -1 for all tracks.
    const WindowPlacementRec& next = WindowLayoutVars.NextWindowPlacement;
    // Width 0 together with state 0 means that no window setup is being applied, and the list is
    // built with 0. Otherwise -1 passes through for all tracks and other numbers are brought into
    // range, so a stored 0 becomes track 1.
    if (next.Width == 0 && next.State == 0) return new TEventList(0);
    return new TEventList(next.Track == -1 ? -1 : std::clamp<int32_t>(next.Track, 1, kSongTrackCount));
  });
  ChildWindowOps.UpdateLocation[static_cast<int>(TEditWindowKind::EventList)] = [](HWND wnd) {
    if (TEventList* w = TEventList::FromHandle(wnd)) w->UpdateLocationFromPlayback();
  };
  // Posted, not sent: the main window deals with the notice later from its message queue, after
  // the closing window's own code has returned.
  TEventList::Closed = [](HWND wnd) {
    PostMessage(MainWindowHandle, ClosingNoticeMessage(TEditWindowKind::EventList), 0, static_cast<LPARAM>(wnd));
  };
  MidiViewHooks.SingleStrokeHotKeys = [](bool enable, THotKeyWindow window, int col, int justF) {
    if (TMainForm* f = MainForm()) f->SwitchSingleStrokeHotKeys(enable, static_cast<int>(window), col, justF);
  };
  MidiViewHooks.RunInsertMarkerDialog = &RunInsertMarkerDialog;
  MidiViewHooks.ChordSheetHandle = [] { return CopyChordsOpts.ChordsWindowHandle; };
  MidiViewHooks.ControlSurfaceDisplay = &TranzportUpdateDisplay;
  MidiViewHooks.RunMarkerOptionsDialog = [] {
    RunMarkerOptionsDialog();
    // The bars window and the Tracks window show the new choice at once.
    for (HWND w : {BarsWindowHandle, TracksWindowHandle})
      if (w != NullWindow) SendMessage(w, WM_USER + 1, 0, 0);
  };
  // The placement is saved while the form can still be measured, before the fields are cleared.
  // With the option switched off, the window stays closed at the next start.
  MidiViewHooks.MarkerWindowClosed = [] {
    MainOptions.SetBool(MainOpt::MarkerWindowOpen, false);
    if (TMarkerForm* form = TMarkerForm::Instance()) SavePlacement(form, kMarkerPlacement);
    if (TMainForm* f = MainForm()) f->MarkerWindow = nullptr;
    MainWin.MarkersWindowHandle = NullWindow;
  };
  ChildWindowOps.MarkersUpdateLocation = [] {
    if (TMarkerForm* form = TMarkerForm::Instance()) form->UpdateLocation();
  };
}

void TMainForm::SwitchSingleStrokeHotKeys(bool enable, int window, int col, int justF) {
  // The transport's one-key commands, the first six, then the four always switched.
  static const char* const kFirstSix[] = {"MenuPlay", "MenuP", "StopShortcut", "MenuRecord", "MenuFastFwd",
                                          "MenuRewind", "MenuSpace"};
  static const char* const kAlways[] = {"MenuKeyPadPeriod", "MenuKeyPadZero", "MenuEqual", "MenuMinus"};
  // Empties an action's shortcut and keeps the old one in a property on the action itself. An
  // action already taken is skipped; otherwise a second call would save the empty shortcut over
  // the real one and the key would be lost.
  auto take = [this](const char* name) {
    for (QAction* a : findChildren<QAction*>(QString::fromLatin1(name))) {
      if (a->property("vxHotKeyTaken").toBool()) continue;
      a->setProperty("vxHotKey", a->shortcut());
      a->setProperty("vxHotKeyTaken", true);
      a->setShortcut(QKeySequence());
    }
  };
  if (enable) {
    // Giving back ignores the window and column: each action marked as taken gets its own shortcut
    // again, whichever call took it.
    for (QAction* a : findChildren<QAction*>())
      if (a->property("vxHotKeyTaken").toBool()) {
        a->setShortcut(a->property("vxHotKey").value<QKeySequence>());
        a->setProperty("vxHotKeyTaken", false);
      }
    return;
  }
  const bool sheet = window == static_cast<int>(THotKeyWindow::TrackSheet);
  // Outside the track sheet, justF of 1 gives up only the fast-forward key, and other values give
  // up the whole first list. In the track sheet the first list goes only for column 3; in column
  // 5, say, only the always-switched keys are taken.
  if (!sheet && justF == 1) take("MenuFastFwd");
  else if (!sheet || col == 3)
    for (const char* n : kFirstSix) take(n);
  for (const char* n : kAlways) take(n);
}

// Every position update moves the editing windows and the Markers window along.
void EditWindowsNoticed(const TSongNotice& n) {
  TMainForm* f = MainForm();
  if (!f) return;
  if (n.Kind == kNoticeEventLocation) f->EditWindows.UpdateEventLocation();
  // A lyric just played: the lyrics windows highlight it now.
  if (n.Kind == kNoticeLyricPassed) f->EditWindows.UpdateLyricLocation();
}

}  // namespace vx
