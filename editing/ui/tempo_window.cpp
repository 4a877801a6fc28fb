/*
 * Shows the tempo records from TempoHead to TempoTail as list rows and carries out the edits on
 * them. Button commands and the F key lead to the edit methods, which turn the selected row into
 * its record with GetNthTempo, so rows and records must stay in the same order.
 * Song.TimeVars->CurrentTick links list and song: a refill selects the row in force at that tick,
 * and ChaseCurrentTempoTime moves the tick to the selected row. Insert, delete, change and fill
 * commands do nothing while the clock runs.
 */
#include "editing/ui/tempo_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>

#include <algorithm>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/tempo_edits.h"
#include "editing/ui/tempo_dialogs.h"
#include "editing/ui/time_stretch_dialog.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/tempo_list.h"
#include "song/tempo_map.h"

namespace vx {

TTempoWindow::TTempoWindow(QWidget* parent)
    : TMapListWindow(parent, "TempoWindow", "Tempo Map",
                     {{702, 4985}, {703, 4986}, {704, 4987}, {1052, 4988}, {1022, 4989}}, true) {
  PB1 = Button(1);
  PB2 = Button(2);
  PB3 = Button(3);
  PB4 = Button(4);
  PB5 = Button(5);
  Start(TempoWindowHandle);
}

LRESULT TTempoWindow::Message(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // wParam carries the address of a double, not the tempo itself, so that double must still exist
  // when the message is handled. A zero wParam goes to the base class instead.
  if (msg == WM_USER + 2 && wParam) {
    MessageToInsertTempo(wParam, lParam);
    return 0;
  }
  return TMapListWindow::Message(msg, wParam, lParam);
}

void TTempoWindow::MessageToInsertTempo(WPARAM bpmAddress, LPARAM tick) {
  InsertTempo(static_cast<int32_t>(tick), false, *reinterpret_cast<const double*>(bpmAddress), Song);
}

void TTempoWindow::FillTempoListBox() {
  LB1->clear();
  if (!TempoHead) return;
  // The walk stops at TempoTail itself and does not rely on the tail's next pointer being null.
  for (TempoRec* r = TempoHead; r; r = r == TempoTail ? nullptr : r->next)
    LB1->addItem(QString::fromStdString(TempoListLine(*r, ShowSMPTE, BarNumberOffset)));
  // The line of the change in force at the play position.
  const int32_t tick = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;
  ChaseTempoToTick(tick, Song);
  LB1->setCurrentRow(std::min(TempoLineAtTick(tick), LB1->count() - 1));
}

// Moves the play position to the selected change and chases the tracks there. With no selected
// row, or with chaseTime false, nothing moves.
void TTempoWindow::ChaseCurrentTempoTime(bool chaseTime) {
  if (ClockRunning()) return;
  const int row = LB1->currentRow();
  if (row < 0) return;
  TempoRec* r = GetNthTempo(row);
  if (!r || !chaseTime || !Song.TimeVars) return;
  Song.TimeVars->CurrentTick = r->Time;
  ChaseAllTracks(r->Time, Song);
}

void TTempoWindow::DeleteCurrentTempo() {
  if (ClockRunning()) return;
  const int i = LB1->currentRow();
  if (i < 0) return;
  TempoRec* r = GetNthTempo(i);
  if (!r) return;
  Song.TimeVars->CurrentTick = r->Time;
  if (DeleteTempoRecord(r, Song)) {
    // Qt gives up ownership of an item taken from the list, hence the delete. The row that moves
    // up is then selected: after removing row 4 of five, min(4, 3) selects row 3.
    delete LB1->takeItem(i);
    SeekTempoIndexFromTick(Song.TimeVars->CurrentTick);
    LB1->setCurrentRow(std::min(i, LB1->count() - 1));
    ChaseCurrentTempoTime(true);
    TellMainPosition();
    TellMainEdited();
  } else {
    FillTempoListBox();
    ChaseCurrentTempoTime(true);
  }
}

void TTempoWindow::TempoAddEditScreen(bool newEvent) {
  if (ClockRunning() || !Song.TimeVars) return;
  const int i = LB1->currentRow();
  TempoRec* r = nullptr;
  if (i >= 0) {
    r = GetNthTempo(i);
    TempoCursor = r;
    if (r) Song.TimeVars->CurrentTick = r->Time;
  }
  // The selected change's time, or the play position when no row is selected, is what the dialog
  // starts from. For a new event the dialog writes the entered time back into DialogFrom.
  DialogFrom = Song.TimeVars->CurrentTick;
  if (r) ChaseTempoToTick(r->Time, Song);
  double tempo = 0;
  bool stretch = false, adjust = false;
  if (!RunTempoChangeDialog(newEvent, tempo, stretch, adjust)) return;
  if (newEvent) {
    SeekTempoIndexFromTick(DialogFrom);
    InsertTempo(DialogFrom, true, tempo, Song);
    FillTempoListBox();
  } else if (r) {
    // Taken before any edit because both ratios below need the earlier tempo. Going from 120 to 60
    // stretches the audio by 120 / 60 = 2.0 and scales the tempos by 60 / 120 = 0.5.
    const double oldTempo = r->Tempo;
    // Stretching the audio always scales every tempo with it.
    adjust = adjust || stretch;
    if (tempo != oldTempo) {
      if (!adjust) {
        // The change becomes the tempo in force; the engine follows it now.
        ChaseTempoToTick(r->Time, Song);
        if (!SetTempoInForce(Song, tempo)) r->Tempo = tempo;
        // The main window warns when audio tracks keep their own tempo.
        if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 9, 0, 1);
      } else {
        if (stretch) StretchSongAudio(oldTempo / tempo);
        ScaleAllTempos(tempo / oldTempo, Song);
        TellMainEdited();
      }
      RecalcTempoMapMs(Song);
    }
    FillTempoListBox();
    // The refill selected the row for the play position, so the edited row is selected again
    // before the chase below reads the current row.
    LB1->setCurrentRow(std::min(i, LB1->count() - 1));
  }
  ChaseCurrentTempoTime(true);
  TellMainEdited();
  TellMainPosition();
  Song.SongModified = true;
  RecalcTempoMapMs(Song);
}

void TTempoWindow::FillEditScreen() {
  DialogFrom = FromValue;
  DialogThru = ThruValue;
  if (ClockRunning()) return;
  int32_t from = 0, thru = 0, start = 0, end = 0;
  if (!RunFillTempoDialog(from, thru, start, end)) return;
  SetWaitCursor(true);
  FillTempos(from, thru, start, end);
  FillTempoListBox();
  ChaseCurrentTempoTime(true);
  SetWaitCursor(false);
  Song.SongModified = true;
  TellMainEdited();
}

void TTempoWindow::ClearTempoMap() {
  if (!YesNoMessageBox(PS(3755))) return;
  // The undo level has to be opened before the reset, while the old map still exists; if it is
  // refused, the map stays as it was.
  if (!OpenGenericUndoLevel(48, PS(3756))) {
    SetWaitCursor(false);
    return;
  }
  ResetTempoMap();
  RecalcTempoMapMs(Song);
  Song.SongModified = true;
  FillTempoListBox();
  TellMainPosition();
  TellMainEdited();
}

void TTempoWindow::Command(int command) {
  switch (command) {
    case kInsert: TempoAddEditScreen(true); break;
    case kDelete: DeleteCurrentTempo(); break;
    case kChange: TempoAddEditScreen(false); break;
    case 4: FillEditScreen(); break;
    case 5: ClearTempoMap(); break;
    default: break;
  }
}

bool TTempoWindow::ExtraKey(int key) {
  if (key != Qt::Key_F) return false;
  FillEditScreen();
  return true;
}

}  // namespace vx
