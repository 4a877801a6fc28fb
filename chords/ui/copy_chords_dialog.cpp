/*
 * Collects a source bar range, a target bar, a repetition count and a move flag, then runs the
 * chord copy. CopyChordsOpts is the shared state: the constructor fills the entries from it,
 * ReadEntries checks them and stores them back on OK, and the copy is then called without
 * arguments. Bars are stored counting from 1, while the entries show them with BarNumberOffset
 * added. RunCopyChordsDialog needs its order of dialog, undo level, copy, so that nothing is
 * copied without an undo level.
 */
#include "chords/ui/copy_chords_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "chords/copy_chords.h"
#include "core/dialog_globals.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/select_all_on_enter.h"
#include "song/meter_map.h"

namespace vx {

namespace {

// Highest stored bar number the entries accept, before BarNumberOffset is added.
constexpr int kMaxBar = 2500;

// The label is 13 pixels high and its entry 21, so y + 4 centres it on the entry: (21 - 13) / 2 =
// 4.
QLabel* MakeLabel(QWidget* parent, const char* name, int msg, int hint, int y) {
  auto* l = new QLabel(QString::fromStdString(PS(msg)), parent);
  l->setObjectName(QString::fromUtf8(name));
  l->setGeometry(12, y + 4, 120, 13);
  l->setToolTip(QString::fromStdString(PSHint(hint)));
  return l;
}

// The tag is the key by which SetIntByTag and GetIntByTag find the entry, so it must match the
// numbers used in the constructor and in ReadEntries.
QLineEdit* MakeEntry(QWidget* parent, QLabel* label, const char* name, int tag, int y) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromUtf8(name));
  SetTag(e, tag);
  e->setGeometry(140, y, 57, 21);
  SelectAllOnEnter(e);
  label->setBuddy(e);
  return e;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int tag, int x) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromUtf8(name));
  SetTag(b, tag);
  b->setGeometry(x, 150, 75, 25);
  // A focused auto-default button would take over Enter; with this off, Enter stays with OK, which
  // is made the default explicitly.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TCOPYCHORDS::TCOPYCHORDS(QWidget* owner) : TMyForm(owner) {
  setObjectName(QStringLiteral("COPYCHORDS"));
  setWindowTitle(QString::fromStdString(PS(124)));
  setProperty("helpContext", kHelpContext);
  // The bars are typed in this dialog's own entries, not in a tick range.
  RangePanel()->hide();
  resize(270, 186);

  CopyFromBar = MakeLabel(this, "CopyFromBar", 100, 4322, 12);
  MemoID101 = MakeEntry(this, CopyFromBar, "MemoID101", 101, 12);
  CopyThruBar = MakeLabel(this, "CopyThruBar", 101, 4322, 40);
  MemoID102 = MakeEntry(this, CopyThruBar, "MemoID102", 102, 40);
  PasteFromBar = MakeLabel(this, "PasteFromBar", 102, 4323, 68);
  MemoID103 = MakeEntry(this, PasteFromBar, "MemoID103", 103, 68);
  Repetitions = MakeLabel(this, "Repetitions", 103, 4324, 96);
  MemoID105 = MakeEntry(this, Repetitions, "MemoID105", 105, 96);
  MoveInsteadofCopy = new QCheckBox(QString::fromStdString(PS(104)), this);
  MoveInsteadofCopy->setObjectName(QStringLiteral("MoveInsteadofCopy"));
  SetTag(MoveInsteadofCopy, 104);
  MoveInsteadofCopy->setGeometry(12, 124, 240, 17);
  MoveInsteadofCopy->setToolTip(QString::fromStdString(PSHint(4325)));
  OKButton = MakeButton(this, "OKButton", "OK", 1, 12);
  CancelButton = MakeButton(this, "CancelButton", "Cancel", 2, 95);
  HelpButton = MakeButton(this, "HelpButton", "Help", 3, 178);
  OKButton->setDefault(true);
  TranslateOKCancelHelp(this);

  connect(OKButton, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });

  // The source range is taken from the current From and Thru ticks at each opening, replacing the
  // stored one. The target bar, repetitions and move flag come from CopyChordsOpts as they were
  // left.
  CopyChordsOpts.CopyChordsFromBar = TickToMeasure(FromValue);
  CopyChordsOpts.CopyChordsThruBar = TickToMeasure(ThruValue);
  SetIntByTag(CopyChordsOpts.CopyChordsFromBar + BarNumberOffset, this, 101);
  SetIntByTag(CopyChordsOpts.CopyChordsThruBar + BarNumberOffset, this, 102);
  SetIntByTag(CopyChordsOpts.CopyChordsToBar + BarNumberOffset, this, 103);
  SetIntByTag(CopyChordsOpts.CopyChordsRepetitions, this, 105);
  MoveInsteadofCopy->setChecked(CopyChordsOpts.CopyChordsMove);
  MemoID101->setFocus();
}

// Each value is stored as soon as its entry passes, so a later entry that fails leaves the earlier
// ones already updated. The caller must not start the copy on false.
bool TCOPYCHORDS::ReadEntries() {
  // The limits are in shown numbers. With an offset of 4, entries from 5 to 2504 are accepted and
  // stored as 1 to 2500, which fits the uint16_t fields.
  const int32_t lo = BarNumberOffset + 1, hi = BarNumberOffset + kMaxBar;
  int32_t err = 0;
  const int32_t from = GetIntByTag(this, 101, lo, hi, err, CopyChordsOpts.CopyChordsFromBar + BarNumberOffset);
  if (err) return false;
  CopyChordsOpts.CopyChordsFromBar = static_cast<uint16_t>(from - BarNumberOffset);
  const int32_t thru = GetIntByTag(this, 102, lo, hi, err, CopyChordsOpts.CopyChordsThruBar + BarNumberOffset);
  if (err) return false;
  CopyChordsOpts.CopyChordsThruBar = static_cast<uint16_t>(thru - BarNumberOffset);
  const int32_t to = GetIntByTag(this, 103, lo, hi, err, CopyChordsOpts.CopyChordsToBar + BarNumberOffset);
  if (err) return false;
  CopyChordsOpts.CopyChordsToBar = static_cast<uint16_t>(to - BarNumberOffset);
  // The upper limit of 100 keeps the count within the uint8_t it is stored in.
  const int32_t reps = GetIntByTag(this, 105, 1, 100, err, CopyChordsOpts.CopyChordsRepetitions);
  if (err) return false;
  CopyChordsOpts.CopyChordsRepetitions = static_cast<uint8_t>(reps);
  // Equal bars pass, which makes a range of one bar. For a reversed range the focus goes to the
  // Thru entry and the dialog stays open.
  if (CopyChordsOpts.CopyChordsThruBar < CopyChordsOpts.CopyChordsFromBar) {
    ErrorMessageBox(PS(300));
    MemoID102->setFocus();
    return false;
  }
  CopyChordsOpts.CopyChordsMove = MoveInsteadofCopy->isChecked();
  return true;
}

void TCOPYCHORDS::OKClick() {
  if (ReadEntries()) accept();
}

bool RunCopyChordsDialog(QWidget* owner) {
  TCOPYCHORDS dlg(owner);
  if (RunModal(&dlg) != QDialog::Accepted) return false;
  // The copy moves chords only: its Undo keeps the part markers as they are then.
  if (!OpenCopyChordsUndoLevel(false)) {
    ChangeCursor(IDC_ARROW);
    return false;
  }
  // Reached only after OK and with the undo level open; the result is that of the copy itself.
  return CopyChordsBetweenBars();
}

}  // namespace vx
