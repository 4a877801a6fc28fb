/*
 * Asks for a range of bars and deletes their chords. The constructor turns the From and Thru ticks
 * into bars and shows them, accept checks what was typed and stores it in DeleteChordsVars, and
 * RunDeleteChordsDialog reads the range from there. The undo level has to be opened before the
 * deletion.
 */
#include "chords/ui/delete_chords_dialog.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "chords/delete_chords.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/select_all_on_enter.h"
#include "song/meter_map.h"

namespace vx {

namespace {

constexpr int kMaxBar = 2500;

// Catalogue text is used only when LanguageDLL is set; otherwise the built-in English stands.
QString Designed(int id, const char* english) {
  if (LanguageDLL) return QString::fromStdString(PS(id));
  return QString::fromUtf8(english);
}

void Hint(QWidget* w) {
  if (CatalogueHasId(4358) || LanguageDLL) w->setToolTip(QString::fromStdString(PSHint(4358)));
}

}  // namespace

TDELETECHORDS::TDELETECHORDS(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("DELETECHORDS"));
  setProperty("helpContext", kHelpContext);
  setWindowTitle(Designed(123, "Delete Chords"));
  setFixedSize(262, 110);
  // The label and memo parameters are references to the member pointers, so each call creates a
  // row and fills in the class's own fields.
  auto row = [this](const char* name, int tag, const char* text, const char* memoName, int memoTag, int y,
                    QLabel*& label, QLineEdit*& memo) {
    label = new QLabel(Designed(tag, text), this);
    label->setObjectName(QString::fromLatin1(name));
    SetTag(label, tag);
    label->setGeometry(12, y + 4, 130, 14);
    memo = new QLineEdit(this);
    memo->setObjectName(QString::fromLatin1(memoName));
    SetTag(memo, memoTag);
    memo->setGeometry(150, y, 60, 21);
    memo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SelectAllOnEnter(memo);
    label->setBuddy(memo);
    Hint(label);
    Hint(memo);
  };
  // The label's tag doubles as its catalogue message number, while the entry's tag is the one
  // accept reads by.
  row("DeleteFromBar", 121, "Delete &From Bar:", "MemoID101", 101, 10, DeleteFromBar, MemoID101);
  row("DeleteThruBar", 122, "Delete &Thru Bar:", "MemoID102", 102, 38, DeleteThruBar, MemoID102);
  PlaceOkCancelHelpButtons(this, {"OKButton", "CancelButton", "HelpButton"}, QStringLiteral("&Help"), 8, 74, 75, 83);
  if (LanguageDLL) TranslateOKCancelHelp(this);
  DeleteChordsVars.DeleteChordsFromBar = TickToMeasure(FromValue);
  DeleteChordsVars.DeleteChordsThruBar = TickToMeasure(ThruValue);
  // Entries show the stored bar plus the offset: with an offset of 2, bar 1 appears as 3.
  SetIntByTag(DeleteChordsVars.DeleteChordsFromBar + BarNumberOffset, this, 101);
  SetIntByTag(DeleteChordsVars.DeleteChordsThruBar + BarNumberOffset, this, 102);
}

// The bars stay in locals until both have passed, so a refused entry leaves DeleteChordsVars as it
// was. Returning without calling the base accept keeps the dialog open.
void TDELETECHORDS::accept() {
  int32_t err = 0;
  const int32_t offset = BarNumberOffset;
  const int32_t from = GetIntByTag(this, 101, offset + 1, offset + kMaxBar, err, offset + 1) - offset;
  if (err) return;
  const int32_t thru = GetIntByTag(this, 102, offset + 1, offset + kMaxBar, err, offset + 1) - offset;
  if (err) return;
  // Equal bars are allowed and delete the chords of a single bar.
  if (thru < from) {
    ErrorMessageBox(PS(300));
    return;
  }
  DeleteChordsVars.DeleteChordsFromBar = static_cast<uint16_t>(from);
  DeleteChordsVars.DeleteChordsThruBar = static_cast<uint16_t>(thru);
  TVXForm::accept();
}

bool RunDeleteChordsDialog(QWidget* owner) {
  TDELETECHORDS d(owner);
  if (RunModal(&d) != QDialog::Accepted) return false;
  // If the undo level is refused, the function ends before any chord is touched.
  if (!OpenDeleteChordsUndoLevel()) return false;
  return DeleteChordsOfBars(DeleteChordsVars.DeleteChordsFromBar, DeleteChordsVars.DeleteChordsThruBar);
}

}  // namespace vx
