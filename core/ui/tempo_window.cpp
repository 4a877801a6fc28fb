/*
 * Lists the song's tempo changes and edits them. A row's index is also the position of its record
 * in the tempo list, so the methods turn the current row into a record with GetNthTempo, and the
 * rows must be brought up to date after edits. Buttons, keys and double clicks lead to the same
 * edit methods, which then post messages to the main window. Adding, changing, deleting and
 * filling stop early while the clock runs.
 */
#include "core/ui/tempo_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>

#include <algorithm>

#include "core/dialog_globals.h"
#include "core/event_list.h"
#include "core/message_catalogue.h"
#include "core/shared_globals.h"
#include "core/tempo_list.h"
#include "core/tempo_map.h"
#include "core/tempo_window_hooks.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui_services.h"
#include "core/window_handles.h"

namespace vx {

namespace {

constexpr uint8_t kUndoGenericCommand = 254;

// Counts as stopped while Switches is still null.
bool ClockRunning() { return Switches && Switches->ClockRunning.load(); }

void PostMain(uint32_t msg, WPARAM wp = 0) {
  if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, msg, wp, 0);
}

}  // namespace

void MinimizeChildWindow(QWidget* w) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) sub->showMinimized();
  else w->showMinimized();
}

TTempoWindow::TTempoWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TempoWindow"));
  setWindowTitle(QStringLiteral("Tempo Map"));
  resize(520, 260);
  LB1 = new QListWidget(this);
  LB1->setObjectName(QStringLiteral("LB1"));
  LB1->setGeometry(20, 20, 340, 200);
  LB1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The filter sees the list's keys before the list does, which would otherwise use letters to
  // search its rows.
  LB1->installEventFilter(this);
  const int msgs[] = {702, 703, 704, 1052, 1022};
  const int hints[] = {4985, 4986, 4987, 4988, 4989};
  QPushButton** buttons[] = {&PB1, &PB2, &PB3, &PB4, &PB5};
  // Room for ten average characters, but at least 70 pixels: an average of 8 gives 80, an average
  // of 6 gives 70.
  const int w = fontMetrics().averageCharWidth() * 10;
  for (int i = 0; i < 5; ++i) {
    auto* b = new QPushButton(QString::fromStdString(PS(msgs[i])), this);
    b->setObjectName(QStringLiteral("PB%1").arg(i + 1));
    b->setGeometry(400, 30 + 40 * i, std::max(w, 70), 30);
    b->setToolTip(QString::fromStdString(PSHint(hints[i])));
    // The index is captured by value; MyCommand counts the buttons from 1.
    connect(b, &QPushButton::clicked, this, [this, i] { MyCommand(i + 1); });
    *buttons[i] = b;
  }
  connect(LB1, &QListWidget::itemClicked, this, [this] {
    ChaseCurrentTempoTime(true);
    PostMain(WM_USER + 4);
  });
  connect(LB1, &QListWidget::itemDoubleClicked, this, [this] { TempoAddEditScreen(false); });
  // The registered function holds this, so the destructor has to unregister it before the window
  // is gone.
  handle_ = RegisterMessageTarget([this](uint32_t m, WPARAM wp, LPARAM lp) { return HandleMessage(m, wp, lp); });
  TempoWindowHandle = handle_;
  setWindowState(Qt::WindowMinimized);
  FillTempoListBox();
  ChaseCurrentTempoTime(true);
}

TTempoWindow::~TTempoWindow() {
  UnregisterMessageTarget(handle_);
  // Cleared only if it still names this window, so the handle of another one is not lost.
  if (TempoWindowHandle == handle_) TempoWindowHandle = NullWindow;
}

LRESULT TTempoWindow::HandleMessage(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 1) {
    FillTempoListBox();
  } else if (msg == WM_USER + 2 && wParam) {
    // wParam carries the address of a double and lParam the tick. The double is read only here, so
    // it must live until the message has been handled.
    InsertTempo(static_cast<int32_t>(lParam), false, *reinterpret_cast<const double*>(wParam));
  }
  return 0;
}

// Rebuilds every row and selects the one in force at the play position. With no tempo records the
// list stays empty and has no current row, which the methods that need a row take as nothing to
// do.
void TTempoWindow::FillTempoListBox() {
  LB1->clear();
  if (!TempoHead) return;
  // The walk stops at TempoTail itself and does not depend on what its next pointer holds.
  for (TempoRec* r = TempoHead; r; r = r == TempoTail ? nullptr : r->next)
    LB1->addItem(QString::fromStdString(TempoListLine(*r, ShowSMPTE, BarNumberOffset)));
  // The line of the change in force at the play position.
  const int32_t tick = TimeVars ? TimeVars->CurrentTick.load() : 0;
  ChaseTempoToTick(tick);
  LB1->setCurrentRow(std::min(TempoLineAtTick(tick), LB1->count() - 1));
}

// Moves the play position to the time of the selected change and brings the tracks along. It does
// nothing while the clock runs, without a current row, or when chaseTime is false.
void TTempoWindow::ChaseCurrentTempoTime(bool chaseTime) {
  if (ClockRunning()) return;
  const int row = LB1->currentRow();
  if (row < 0) return;
  TempoRec* r = GetNthTempo(row);
  if (!r || !chaseTime || !TimeVars) return;
  TimeVars->CurrentTick = r->Time;
  ChaseAllTracks(r->Time);
}

void TTempoWindow::DeleteCurrentTempo() {
  if (ClockRunning()) return;
  const int i = LB1->currentRow();
  if (i < 0) return;
  TempoRec* r = GetNthTempo(i);
  if (!r) return;
  // Taken before the deletion, because r may not be read once its record is gone.
  TimeVars->CurrentTick = r->Time;
  if (DeleteTempoRecord(r)) {
    // takeItem hands the item over to the caller, so it must be deleted here.
    delete LB1->takeItem(i);
    SeekTempoIndexFromTick(TimeVars->CurrentTick);
    // The same index now means the following change. After deleting the last of five rows, min(4,
    // 3) selects row 3.
    LB1->setCurrentRow(std::min(i, LB1->count() - 1));
    ChaseCurrentTempoTime(true);
    PostMain(WM_USER + 4);
    PostMain(WM_USER + 10, 1);
  } else {
    FillTempoListBox();
    ChaseCurrentTempoTime(true);
  }
}

// Inserts a change at the play position or alters the selected one, with the values from the
// dialog hook. Without the hook, or when the dialog is cancelled, no tempo changes, though the
// play position may already have moved to the selected row.
void TTempoWindow::TempoAddEditScreen(bool newEvent) {
  if (ClockRunning() || !TimeVars) return;
  const int i = LB1->currentRow();
  TempoRec* r = nullptr;
  if (i >= 0) {
    r = GetNthTempo(i);
    TempoCursor = r;
    if (r) TimeVars->CurrentTick = r->Time;
  }
  if (!TempoWindowHooks.RunTempoChangeDialog) return;
  DialogFrom = TimeVars->CurrentTick;
  if (r) ChaseTempoToTick(r->Time);
  double tempo = 0;
  bool stretch = false, adjust = false;
  if (!TempoWindowHooks.RunTempoChangeDialog(newEvent, tempo, stretch, adjust)) return;
  if (newEvent) {
    // DialogFrom is read again after the dialog, so a new value put there meanwhile decides where
    // the change goes.
    SeekTempoIndexFromTick(DialogFrom);
    InsertTempo(DialogFrom, true, tempo);
    FillTempoListBox();
  } else if (r) {
    // Kept in a copy, since both ratios below need the tempo from before the edit.
    const double oldTempo = r->Tempo;
    // Stretching the audio always scales every tempo with it.
    adjust = adjust || stretch;
    if (tempo != oldTempo) {
      if (!adjust) {
        if (TempoWindowHooks.UpdateTheTempo) {
          // The hook receives only the new value, no record, so the map is first brought to this
          // change's time.
          ChaseTempoToTick(r->Time);
          TempoWindowHooks.UpdateTheTempo(false, tempo);
        } else {
          r->Tempo = tempo;
        }
      } else {
        // The two factors are reciprocal: going from 120 to 60 makes the audio 2 times as long and
        // multiplies the tempos by 0.5.
        if (stretch && TempoWindowHooks.TimeStretchAudioTracks) TempoWindowHooks.TimeStretchAudioTracks(oldTempo / tempo);
        ScaleAllTempos(tempo / oldTempo);
        PostMain(WM_USER + 10, 1);
      }
      RecalcTempoMapMs();
    }
    FillTempoListBox();
    // Refilling selects by play position, so the edited row is selected again here.
    LB1->setCurrentRow(std::min(i, LB1->count() - 1));
  }
  ChaseCurrentTempoTime(true);
  PostMain(WM_USER + 10, 1);
  PostMain(WM_USER + 4);
  SongModified = true;
  RecalcTempoMapMs();
}

void TTempoWindow::FillEditScreen() {
  DialogFrom = FromValue;
  DialogThru = ThruValue;
  if (ClockRunning() || !TempoWindowHooks.RunFillTempoDialog) return;
  int32_t from = 0, thru = 0, start = 0, end = 0;
  if (!TempoWindowHooks.RunFillTempoDialog(from, thru, start, end)) return;
  SetWaitCursor(true);
  FillTempos(from, thru, start, end);
  FillTempoListBox();
  ChaseCurrentTempoTime(true);
  SetWaitCursor(false);
  SongModified = true;
  PostMain(WM_USER + 10, 1);
}

void TTempoWindow::ClearTempoMap() {
  if (!YesNoMessageBox(PS(3755))) return;
  // The undo level must be stored before the reset. If the hook is not set or reports failure, the
  // map stays as it is.
  if (!TempoWindowHooks.AddUndoLevel || !TempoWindowHooks.AddUndoLevel(kUndoGenericCommand, 48, PS(3756))) {
    SetWaitCursor(false);
    return;
  }
  ResetTempoMap();
  RecalcTempoMapMs();
  SongModified = true;
  FillTempoListBox();
  PostMain(WM_USER + 4);
  PostMain(WM_USER + 10, 1);
}

void TTempoWindow::MyCommand(int button) {
  // With Alt held a button runs no command and only gives the focus to the top-level window.
  if (QApplication::keyboardModifiers() & Qt::AltModifier) {
    if (QWidget* main = window()) main->setFocus();
    return;
  }
  switch (button) {
    case 1: TempoAddEditScreen(true); break;
    case 2: DeleteCurrentTempo(); break;
    case 3: TempoAddEditScreen(false); break;
    case 4: FillEditScreen(); break;
    case 5: ClearTempoMap(); break;
    default: break;
  }
  // Back to the list, where eventFilter picks up the command keys.
  LB1->setFocus();
}

bool TTempoWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LB1 && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // Alt combinations pass on untouched, so that Alt+F, for one, does not open the fill dialog.
    if (k->modifiers() & Qt::AltModifier) return false;
    switch (k->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_C: TempoAddEditScreen(false); return true;
      case Qt::Key_Delete:
      case Qt::Key_D: DeleteCurrentTempo(); return true;
      case Qt::Key_Insert:
      case Qt::Key_I: TempoAddEditScreen(true); return true;
      case Qt::Key_F: FillEditScreen(); return true;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TTempoWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) ShowNoHelp(this);
  else QWidget::keyPressEvent(event);
}

void TTempoWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A minimized window's small size would squash the list. Otherwise it ends 5 pixels above the
  // bottom: height 260 gives 235, from 20 to 255.
  if (!isMinimized()) LB1->setGeometry(20, 20, 340, std::max(0, height() - 25));
}

void TTempoWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from closing the window, so its handle goes on receiving messages.
  event->ignore();
  MinimizeChildWindow(this);
}

}  // namespace vx
