/*
 * Ties the chord sheet to the rest of the program: it registers how the sheet window is made and
 * fills the hooks by which the sheet plays, loops, rewinds and pastes through the main window. The
 * main window, the song position and the song settings are shared globals, so the hooks check for
 * them and set position and loop before pressing Play. The chorus buttons edit the song's chorus
 * bars through the bar chooser and refresh when the sheet's location is updated. Stored bar
 * numbers and shown ones differ by BarNumberOffset, which is added for display and taken off again
 * before storing.
 */
#include "mainwindow/ui/main_form_chords.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "song/song_notice.h"
#include "chords/chord_sheet_layout.h"
#include "chords/copy_chords.h"
#include "chords/ui/bar_choice_dialog.h"
#include "chords/ui/bar_settings_dialog.h"
#include "chords/ui/chords_view.h"
#include "core/dialog_globals.h"
#include "editing/clipboard_options.h"
#include "editing/song_clipboard_release.h"
#include "editing/tempo_clipboard.h"
#include "editing/ui/range_commands.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_notices.h"
#include "settings/song_settings.h"
#include "song/event_list.h"
#include "song/generation_settings.h"
#include "song/marker_edit.h"
#include "song/shared_globals.h"
#include "transport/transport.h"

namespace vx {

namespace {

// SongSettings offsets of the song's loop.
constexpr uint32_t kLoopStartTick = 6424;
constexpr uint32_t kLoopEndTick = 6428;
constexpr uint32_t kSongLoopMode = 6436;

// The song panel owns the buttons; these pointers turn null when it deletes them, which
// ShowChorusBars tests for.
QPointer<QPushButton> ChorusBeginButton, ChorusEndButton;

// The buttons show the song's chorus bars (a loaded song brings its own).
void ShowChorusBars() {
  // With an offset of -2, stored bar 3 is shown as 1. The text is set only when it differs, as
  // this runs on each location update.
  const auto show = [](QPushButton* b, int32_t bar) {
    const QString text = QString::number(bar + BarNumberOffset);
    if (b && b->text() != text) b->setText(text);
  };
  show(ChorusBeginButton, SongGenerationSettings.ChorusBeginBar());
  show(ChorusEndButton, SongGenerationSettings.ChorusEndBar());
}

// Shared end of both chorus buttons. The song is marked as changed even when the same bar was
// chosen again, and the sheet gets a message only while its window exists.
void AfterChorusChoice() {
  Song.SongModified = true;
  ShowChorusBars();
  if (TMainForm* form = MainForm()) form->setFocus();
  if (CopyChordsOpts.ChordsWindowHandle != NullWindow) PostMessage(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1, 0, 0);
}

void UpdateChordsLocation() {
  if (TChordsView::Instance) TChordsView::Instance->UpdateLocation();
  ShowChorusBars();
}

}  // namespace

void PlayChordSheetLoop() {
  TChordsView* view = TChordsView::Instance;
  TMainForm* form = MainForm();
  if (!view || !form || !Song.TimeVars || !Song.Switches) return;
  if (Song.Switches->ClockRunning.load()) form->StopButtonClick();
  const int32_t from = view->GetLoopFrom();
  const int32_t thru = view->GetLoopThru();
  // The loop's start is chased last, because that is where playback begins.
  ChaseAllTracks(thru);
  ChaseAllTracks(from);
  SongSettings.SetInt32(kLoopStartTick, from);
  SongSettings.SetInt32(kLoopEndTick, thru);
  // Range and loop mode are stored before the Play click below, so playback starts with them in
  // place.
  SongSettings.SetByte(kSongLoopMode, 1);
  // The window's loop takes the place of the Loop switch: the switch, its
  // menu tick, the loop button's face and the surface's light go off.
  Song.LoopButtonOn = false;
  NotifySong(TSongChange::TransportState, kNoticeLoopButtonReset);
  Song.TimeVars->CurrentTick.store(from);
  form->PlayButtonClick();
}

// The chooser works in shown bar numbers, so the offset is added going in and taken off coming
// out. With begin bar 5 and offset 0, it opens on 5 and the last argument is 259.
void SongChorusBeginButtonClick() {
  const int32_t offset = BarNumberOffset;
  const int32_t begin = SongGenerationSettings.ChorusBeginBar();
  BarChoice.ChosenBar = begin + offset;
  RunChordSheetBarChoice(true, LeadInBarCount(BarNumberOffset) + offset + 1, begin + offset + 254);
  SongGenerationSettings.SetChorusBeginBar(BarChoice.ChosenBar - offset);
  // Keeps the end from lying before the begin: with the end at 12, choosing 20 as begin moves the
  // end to 20 as well.
  if (SongGenerationSettings.ChorusEndBar() < SongGenerationSettings.ChorusBeginBar())
    SongGenerationSettings.SetChorusEndBar(SongGenerationSettings.ChorusBeginBar());
  AfterChorusChoice();
}

void SongChorusEndButtonClick() {
  const int32_t offset = BarNumberOffset;
  BarChoice.ChosenBar = SongGenerationSettings.ChorusEndBar() + offset;
  RunChordSheetBarChoice(false, LeadInBarCount(BarNumberOffset) + offset + 1, offset + 2000);
  // An end before the begin is raised to it: choosing 5 with the chorus beginning at 9 stores 9.
  // The begin button moves the other bar instead.
  SongGenerationSettings.SetChorusEndBar(std::max(BarChoice.ChosenBar - offset, SongGenerationSettings.ChorusBeginBar()));
  AfterChorusChoice();
}

void AddChorusButtons(QWidget* songPanel) {
  if (!songPanel) return;
  ChorusBeginButton = new QPushButton(songPanel);
  ChorusBeginButton->setObjectName(QStringLiteral("SongChorusBeginButton"));
  ChorusBeginButton->resize(36, 30);
  ChorusBeginButton->setToolTip(QObject::tr("Chorus begins at bar"));
  // A click leaves the keyboard focus where it was.
  ChorusBeginButton->setFocusPolicy(Qt::NoFocus);
  QObject::connect(ChorusBeginButton, &QPushButton::clicked, [] { SongChorusBeginButtonClick(); });
  ChorusEndButton = new QPushButton(songPanel);
  ChorusEndButton->setObjectName(QStringLiteral("SongChorusEndButton"));
  ChorusEndButton->resize(36, 30);
  ChorusEndButton->setToolTip(QObject::tr("Chorus ends at bar"));
  ChorusEndButton->setFocusPolicy(Qt::NoFocus);
  QObject::connect(ChorusEndButton, &QPushButton::clicked, [] { SongChorusEndButtonClick(); });
  ShowChorusBars();
}

void InstallChordsWindow() {
  // The factory runs when the main window first needs the sheet, so the menu item is enabled and
  // connected there, not at start-up.
  RegisterStandingWindow(TStandingWindow::Chords, [](TMainForm* owner) -> QWidget* {
    auto* view = new TChordsView();
    // Made minimised, as the other standing windows but the Tracks window
    // are; the window setup gives it its place and size. Its own size does
    // not follow the frame's, so that a setup saved and read back is the same.
    if (owner) view->setMinimumSize(owner->width() / 3, 29 + static_cast<int>(std::lround(owner->width() / 6.0)));
    // A main window 1500 wide gives a minimum of 500 x 279, so the sheet takes 640 x 300; at 2400
    // wide the minimum of 800 x 429 wins.
    view->resize(std::max(view->minimumWidth(), 640), std::max(view->minimumHeight(), 300));
    view->setWindowState(Qt::WindowMinimized);
    // Clears the handle with the window, so later posts to the sheet are skipped instead of going
    // to a dead window.
    QObject::connect(view, &QObject::destroyed, [] { CopyChordsOpts.ChordsWindowHandle = NullWindow; });
    // Window > Editing Windows > Chords Window brings it up as Ctrl+3 does.
    if (owner) {
      if (QAction* item = owner->findChild<QAction*>(QStringLiteral("ChordsWindow1"))) {
        item->setEnabled(true);
        QObject::connect(item, &QAction::triggered, owner, [owner] {
          if (QWidget* sheet = owner->StandingWindow(TStandingWindow::Chords)) owner->ActivateMdiChild(sheet);
        });
      }
    }
    return view;
  });
  ChildWindowOps.ChordsUpdateLocation = UpdateChordsLocation;
  IsChordsWindowActive = [] {
    TMainForm* form = MainForm();
    QMdiSubWindow* sub = form && form->ClientArea ? form->ClientArea->activeSubWindow() : nullptr;
    return sub && qobject_cast<TChordsView*>(sub->widget()) != nullptr;
  };
  ChordsViewHooks.PlayLoop = PlayChordSheetLoop;
  // "Bar..." and F5: the settings of the bar at the sheet's position.
  ChordSheetActions[static_cast<int>(TChordSheetCommand::BarSettings)] = [](TChordsView& view) {
    RunBarSettingsDialog(SheetBarOfTick(view.TheNow));
  };
  ChordsViewHooks.PlayFrom = [](int32_t tick) {
    TMainForm* form = MainForm();
    if (!form || !Song.TimeVars || !Song.Switches) return;
    if (Song.Switches->ClockRunning.load()) form->StopButtonClick();
    // Position and chase come before the Play click, so playback starts from the given tick.
    Song.TimeVars->CurrentTick.store(tick);
    ChaseAllTracks(tick);
    form->PlayButtonClick();
  };
  ChordsViewHooks.Rewind = [] {
    if (TMainForm* form = MainForm()) form->RewindButtonClick();
  };
  ChordsViewHooks.PasteBarsAt = [](int32_t from, int32_t thru, int32_t at, bool withEvents) {
    if (!Song.TimeVars) return;
    // The paste goes in at the song position, so it is moved to the target for the paste and put
    // back afterwards.
    const int32_t kept = Song.TimeVars->CurrentTick.load();
    if (withEvents) {
      // CopySongRange takes its range from these two globals, so they are set before the call.
      FromValue = from;
      ThruValue = thru;
      CopySongRange(false);
    } else {
      // The chords and part markers the sheet copied are all the Paste takes.
      ClearSongClipboard();
      FreeTempoUndoCopy();
      ClearClipboardMarkers();
    }
    Song.TimeVars->CurrentTick.store(at);
    PasteSongRange(false);
    Song.TimeVars->CurrentTick.store(kept);
  };
}

// Refreshes the buttons on chord location notices only; other song notices are ignored.
void ChorusBarsNoticed(const TSongNotice& n) {
  if (n.Kind == kNoticeChordLocation) ShowChorusBars();
}

}  // namespace vx
