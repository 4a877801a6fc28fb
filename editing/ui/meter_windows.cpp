/*
 * Lets the user view and edit the song's meter changes, either from a list window or for the meter
 * at the play position. The dialog itself never touches the song: it leaves its answers in the
 * shared MeterWins, and the code that ran it applies them once RunModal reports Accepted.
 * MeterWins.MeterDialogMeasure also carries a value in, so a caller that cares about the measure
 * sets it before building the dialog. After an edit the list is refilled first, because the
 * notifications that follow read the selected row.
 */
#include "editing/ui/meter_windows.h"

#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/window_handles.h"
#include "editing/meter_edits.h"
#include "editing/undo_history.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/pickup_bar.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "transport/position_displays.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TMeterWindows MeterWins;
namespace {

// The order here is the order of the combo box entries and the meaning of
// MeterDialogDenominatorIndex. Index 2 is 4, which matches the defaults in TMeterWindows.
const uint8_t kDenominators[] = {1, 2, 4, 8, 16, 32};

// A null handle is skipped, so callers can post to a window without testing its handle first.
void Post(HWND w, uint32_t msg, WPARAM wp = 0) {
  if (w != NullWindow) PostMessage(w, msg, wp, 0);
}

// A denominator that isn't in the table gives index 2, so the combo box then shows 4.
int DenominatorIndex(uint8_t d) {
  // The bound is the length of kDenominators, so the two have to change together.
  for (int i = 0; i < 6; ++i)
    if (kDenominators[i] == d) return i;
  return 2;
}

}  // namespace

// Insert mode shifts the meter controls down to make room for the measure field. There top is 60,
// so the group box runs from 38 to 122 and the buttons sit at 132; otherwise top is 28, with the
// group from 6 to 90 and the buttons at 100.
TMETEREVENT::TMETEREVENT(QWidget* owner, bool insertMode) : TVXForm(owner), insertMode_(insertMode) {
  setObjectName(QStringLiteral("METEREVENT"));
  setWindowTitle(QString::fromStdString(insertMode ? PS(203) : PS(200)));
  setProperty("helpContext", 49212);
  // The numerator and denominator sit in the "Meter" group, below its title.
  const int top = insertMode ? 60 : 28;
  MeterGroup = new QGroupBox(QString::fromStdString(LanguageDLL ? PS(200) : std::string("Meter")), this);
  MeterGroup->setObjectName(QStringLiteral("MeterGroup"));
  MeterGroup->setGeometry(6, top - 22, 184, 84);
  Atmeasure = new QLabel(QStringLiteral("At &measure:"), this);
  Atmeasure->setGeometry(12, 12, 90, 16);
  EditID101 = new QLineEdit(this);
  EditID101->setObjectName(QStringLiteral("EditID101"));
  SetTag(EditID101, 101);
  EditID101->setGeometry(110, 10, 60, 21);
  Atmeasure->setBuddy(EditID101);
  Atmeasure->setVisible(insertMode);
  EditID101->setVisible(insertMode);
  // The field shows the user's bar number, which is the internal measure plus BarNumberOffset.
  // With an offset of -1, internal measure 5 appears as 4; accept() takes the offset off again.
  EditID101->setText(QString::number(MeterWins.MeterDialogMeasure + BarNumberOffset));
  auto* num = new QLabel(QStringLiteral("&Numerator:"), this);
  num->setGeometry(12, top + 4, 90, 16);
  EditID103 = new QLineEdit(this);
  EditID103->setObjectName(QStringLiteral("EditID103"));
  SetTag(EditID103, 103);
  EditID103->setGeometry(110, top, 60, 21);
  num->setBuddy(EditID103);
  auto* den = new QLabel(QStringLiteral("&Denominator:"), this);
  den->setGeometry(12, top + 32, 90, 16);
  ComboBoxID105 = new QComboBox(this);
  ComboBoxID105->setObjectName(QStringLiteral("ComboBoxID105"));
  SetTag(ComboBoxID105, 105);
  ComboBoxID105->setGeometry(110, top + 28, 60, 22);
  for (uint8_t d : kDenominators) ComboBoxID105->addItem(QString::number(d));
  den->setBuddy(ComboBoxID105);
  // The meter in force as a musician reads it (a pickup's is the one after it).
  const MeterRec* shown = Song.MeterVars ? ShownMeterAtMeasure(Song.MeterVars->MeasureOffset) : nullptr;
  // Without a record to show, the song's current meter values serve, and without those 4/4.
  const uint8_t n = shown ? shown->Numerator : Song.MeterVars ? Song.MeterVars->Numerator : 4;
  const uint8_t d = shown ? shown->Denominator : Song.MeterVars ? Song.MeterVars->Denominator : 4;
  EditID103->setText(QString::number(n));
  ComboBoxID105->setCurrentIndex(DenominatorIndex(d));
  // A translated interface takes the labels from the catalogue.
  if (LanguageDLL) {
    Atmeasure->setText(QString::fromStdString(PS(226)));
    num->setText(QString::fromStdString(PS(201)));
    den->setText(QString::fromStdString(PS(202)));
  }
  const std::pair<QWidget*, int> hints[] = {{Atmeasure, 4643}, {EditID101, 4643}, {num, 4644},
                                            {EditID103, 4644}, {den, 4645},       {ComboBoxID105, 4645}};
  for (const auto& [w, id] : hints) w->setToolTip(QString::fromStdString(PSHint(id)));
  // The labels and fields are siblings of the group box, not its children, so the box goes to the
  // bottom of the stacking order to keep it from covering them.
  MeterGroup->lower();
  PlaceOkCancelHelpButtons(this, {"OKButton", "CancelButton", "HelpButton"}, QStringLiteral("&Help"), 12, top + 72, 75, 85);
  TranslateOKCancelHelp(this);
  setFixedSize(270, top + 108);
  // Centred on the mouse, but kept on the screen.
  QPoint at = QCursor::pos() - QPoint(width() / 2, height() / 2);
  // screenAt gives null when no screen contains the mouse position; the dialog then stays centred
  // without clamping.
  if (const QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
    const QRect room = screen->availableGeometry();
    // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919 a width
    // of 270 allows x up to 1650. The outer max wins when the dialog is larger than the screen, so
    // its left edge stays visible.
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - height())));
  }
  move(at);
}

// Nothing is stored in MeterWins until each number has been read without error; a failed read
// returns early and leaves the dialog open.
void TMETEREVENT::accept() {
  int32_t err = 0;
  uint16_t measure = MeterWins.MeterDialogMeasure;
  if (insertMode_) {
    // The limits are in displayed bar numbers, so the internal result is 1 to 65535 and fits
    // uint16_t. With an offset of -1 the user may type 0 to 65534, and 0 becomes measure 1.
    const int32_t m = GetIntByTag(this, 101, BarNumberOffset + 1, BarNumberOffset + 65535, err, 1);
    if (err != 0) return;
    measure = static_cast<uint16_t>(m - BarNumberOffset);
  }
  const int32_t n = GetIntByTag(this, 103, 1, 99, err, 4);
  if (err != 0) return;
  MeterWins.MeterDialogMeasure = measure;
  MeterWins.MeterDialogNumerator = static_cast<uint8_t>(n);
  // currentIndex() is -1 when nothing is selected, which would index before the start of
  // kDenominators.
  MeterWins.MeterDialogDenominatorIndex = static_cast<uint8_t>(std::max(0, ComboBoxID105->currentIndex()));
  MeterWins.MeterDialogDenominator = kDenominators[MeterWins.MeterDialogDenominatorIndex];
  TVXForm::accept();
}

void RunMeterEventDialog() {
  if (!Song.TimeVars || !MeterHead) return;
  // This tick is stored back after the edit, so the play position keeps its time even though its
  // bar and beat may change.
  const int32_t tick = Song.TimeVars->CurrentTick;
  ChaseMeterToTick(tick, Song);
  // The record in force at the play position (at a pickup, the meter after
  // it, so the pickup stays a short bar).
  MeterRec* target = const_cast<MeterRec*>(ShownMeter(MeterCursor ? MeterCursor : MeterTail));
  if (!target) return;
  TMETEREVENT d(MainFormWidget(), false);
  if (RunModal(&d) != QDialog::Accepted) return;
  const uint8_t oldN = target->Numerator, oldD = target->Denominator;
  // The target belongs to the song's own meter list, so the song is already changed here and the
  // old values are needed to back out.
  target->Numerator = MeterWins.MeterDialogNumerator;
  target->Denominator = MeterWins.MeterDialogDenominator;
  RecalcMeterTimes();
  // Testing the last change is enough, since longer bars push it at least as far as those before
  // it. Ten bars going from 4/4 to 5/4 move the later changes on by ten quarter notes.
  if (MeterTail->Time > kMaxMeterTick) {
    // The later changes would start past the last tick a song can hold.
    target->Numerator = oldN;
    target->Denominator = oldD;
    RecalcMeterTimes();
    ErrorMessageBox(PS(32));
    return;
  }
  Song.SongModified = true;
  Song.MeterVars->Numerator = MeterWins.MeterDialogNumerator;
  Song.MeterVars->Denominator = MeterWins.MeterDialogDenominator;
  Song.MeterVars->TicksperBeat = MeterTicksPerBeat(*target);
  Song.TimeVars->CurrentTick = tick;
  // The start times have been recalculated, so the meter cursor is looked up afresh before the
  // displays are updated.
  ChaseMeterToTick(tick, Song);
  UpdatePositionDisplays(0, false);
  RefreshFromThruDisplays();
  Post(MeterMapHandle, WM_USER + 1);
  Post(TempoWindowHandle, WM_USER + 1);
  Post(BarsWindowHandle, WM_USER + 1);
  ChaseAllTracks(tick, Song);
  Post(TracksWindowHandle, WM_USER + 1);
  Post(MainWindowHandle, WM_USER + 10, 1);
}

TMeterWindow::TMeterWindow(QWidget* parent)
    : TMapListWindow(parent, "MeterWindow", "Meter Map", {{702, 5069}, {703, 5070}, {704, 5071}}, false) {
  PB1 = Button(1);
  PB2 = Button(2);
  PB3 = Button(3);
  Start(MeterMapHandle);
}

// Row i of the list box stands for entry i of ShownMeterLines(); SelectedLine() depends on that
// match.
void TMeterWindow::FillMeterListBox() {
  LB1->clear();
  const std::vector<TMeterLine> lines = ShownMeterLines();
  for (const TMeterLine& line : lines) LB1->addItem(QString::fromStdString(FormatMeterLine(line, BarNumberOffset)));
  if (lines.empty()) return;
  // The line of the meter in force at the play position.
  const int32_t tick = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;
  // The last line starting at or before the play position wins. With starts at 0, 7680 and 15360,
  // tick 8000 selects row 1.
  int row = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].Start->Time <= tick) row = static_cast<int>(i);
  LB1->setCurrentRow(row);
  ChaseMeterToTick(tick, Song);
}

// The result points into lines_, which is rebuilt here, so it is valid only until the next call.
const TMeterLine* TMeterWindow::SelectedLine() {
  lines_ = ShownMeterLines();
  const int row = LB1->currentRow();
  if (row < 0 || row >= static_cast<int>(lines_.size())) return nullptr;
  MeterCursor = lines_[static_cast<size_t>(row)].Start;
  return &lines_[static_cast<size_t>(row)];
}

void TMeterWindow::ChaseCurrentMeterTime() {
  if (ClockRunning() || !Song.TimeVars) return;
  const TMeterLine* line = SelectedLine();
  if (!line) return;
  Song.TimeVars->CurrentTick = line->Start->Time;
  ChaseAllTracks(line->Start->Time, Song);
}

// Call this after the list has its new selection. The position moves to the selected line before
// TellMainPosition(), so the main window is told about the new place and not the old one.
void TMeterWindow::Notify() {
  Post(BarsWindowHandle, WM_USER + 1);
  Post(TracksWindowHandle, WM_USER + 1);
  TellMainEdited();
  ChaseCurrentMeterTime();
  TellMainPosition();
  // The From and Thru displays give bar:beat under the new meters.
  RefreshFromThruDisplays();
  Song.SongModified = true;
}

void TMeterWindow::MeterAddEditScreen(bool insertMode) {
  if (ClockRunning() || !Song.TimeVars) return;
  const TMeterLine* line = SelectedLine();
  // With no line selected, the record under the meter cursor stands in.
  MeterRec* r = line ? line->Start : MeterCursor;
  if (r) Song.TimeVars->CurrentTick = r->Time;
  uint16_t measure = 1;
  uint8_t beat = 1;
  int32_t ticks = 0;
  TickToMBT(Song.TimeVars->CurrentTick, measure, beat, ticks);
  // This must precede the dialog's constructor, which copies it into the measure field. In change
  // mode accept() hands the same measure back.
  MeterWins.MeterDialogMeasure = measure;
  TMETEREVENT d(this, insertMode);
  if (RunModal(&d) != QDialog::Accepted) return;
  // The pickup keeps its length: a meter given at its bar starts after it.
  const uint16_t target = MeterEditMeasure(MeterWins.MeterDialogMeasure);
  if (insertMode) {
    if (!InsertMeter(target, MeterWins.MeterDialogNumerator, MeterWins.MeterDialogDenominator, true, Song)) {
      ErrorMessageBox(PS(32));
      return;
    }
  } else {
    // A change is applied at the start of the record that governs the measure, so a measure in the
    // middle of a stretch alters the whole stretch.
    ChaseMeterCursorToMeasure(target);
    if (!InsertMeter(MeterCursor->Measure, MeterWins.MeterDialogNumerator, MeterWins.MeterDialogDenominator, false, Song)) {
      ErrorMessageBox(PS(32));
      return;
    }
  }
  FillMeterListBox();
  Notify();
}

void TMeterWindow::DeleteCurrentMeter() {
  if (ClockRunning()) return;
  const int row = LB1->currentRow();
  const TMeterLine* line = SelectedLine();
  if (!line) return;
  // True means one row can simply be taken out; otherwise the list is rebuilt from the song.
  if (DeleteMeterLine(*line, Song)) {
    // takeItem() hands ownership of the item to the caller, which must delete it.
    delete LB1->takeItem(row);
    // After the last of four rows is deleted, row is 3 and the count 3, so row 2 is selected. An
    // emptied list gives -1, no selection.
    LB1->setCurrentRow(std::min(row, LB1->count() - 1));
  } else {
    FillMeterListBox();
  }
  Notify();
}

void TMeterWindow::Command(int command) {
  switch (command) {
    case kInsert: MeterAddEditScreen(true); break;
    case kDelete: DeleteCurrentMeter(); break;
    case kChange: MeterAddEditScreen(false); break;
    default: break;
  }
}

}  // namespace vx
