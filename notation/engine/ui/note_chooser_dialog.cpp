/*
 * Lists the candidate notes of a staff window and lets the user pick one or delete some on the
 * spot. NoteToEditScreen fills the dialog's fields, calls Prepare and runs it; done then writes
 * the choice through TheNoteToEdit. EditArray belongs to the caller and is changed in place by
 * deletions, so these stand even after Cancel.
 */
#include "notation/engine/ui/note_chooser_dialog.h"

#include <QFontDatabase>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <string>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "notation/engine/ui/staff_drawing.h"
#include "song/event_text_lines.h"

namespace vx {

TEVENTTOEDIT::TEVENTTOEDIT(QWidget* owner, StaffWinObj2* staff) : TVXForm(owner), staff_(staff) {
  setObjectName("EVENTTOEDIT");
  setWindowTitle(QStringLiteral("Choose Note To Edit"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(620, 260);
  ListBoxID101 = new QListWidget(this);
  ListBoxID101->setObjectName("ListBoxID101");
  ListBoxID101->setGeometry(10, 10, 600, 200);
  ListBoxID101->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  SetTag(ListBoxID101, 101);
  auto button = [this](const char* name, const QString& text, int tag, int x) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setGeometry(x, 222, 90, 28);
    SetTag(b, tag);
    return b;
  };
  OK = button("OK", QStringLiteral("OK"), 1, 10);
  Delete = button("Delete", QStringLiteral("Delete"), 102, 110);
  Cancel = button("Cancel", QStringLiteral("Cancel"), 2, 210);
  Help = button("Help", QStringLiteral("Help"), 3, 310);
  OK->setDefault(true);
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Delete, &QPushButton::clicked, this, &TEVENTTOEDIT::DeleteClick);
  connect(ListBoxID101, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// Call this after EditArray, TrackNumber and EditAction are set, since the title and the list are
// built from them.
void TEVENTTOEDIT::Prepare() {
  if (TranslateStandardButtons) {
    TranslateOKCancelHelp(this);
    if (EditAction == 2) {
      setWindowTitle(QString::fromStdString(PS(462)));
    } else {
      setWindowTitle(QString::fromStdString(PS(491)));
      Delete->setText(QString::fromStdString(PS(135)));
    }
  }
  FillList(0);
}

// Each entry that isn't empty gets exactly one row, even a blank one when its note has no event,
// because EntryOfRow counts rows the same way.
void TEVENTTOEDIT::FillList(int selectRow) {
  ListBoxID101->clear();
  if (!EditArray || !staff_) return;
  for (int i = 1; i <= kChoiceEntries; ++i) {
    const uint8_t entry = EditArray[i];
    if (entry == kChoiceEmpty) continue;
    std::string line;
    if (entry == kChoiceDeleted) {
      line = "     " + PS(463);
    } else if (entry >= 1 && entry <= kNoteArraySize && staff_->NoteArray[entry].SeqPtr) {
      EventToListLine(staff_->NoteArray[entry].SeqPtr, TrackNumber, line);
      line += ' ';
      if (line.size() > 80) line.resize(80);
    }
    ListBoxID101->addItem(QString::fromStdString(line));
  }
  // Clearing the list lost the selection; the clamp keeps the requested row within the new list.
  if (ListBoxID101->count() > 0) ListBoxID101->setCurrentRow(std::clamp(selectRow, 0, ListBoxID101->count() - 1));
}

namespace {
// The EditArray index of a list row (rows skip empty entries).
int EntryOfRow(const uint8_t* editArray, int row) {
  // With entries 7, 255, 9, row 1 gives index 3: the 7 is row 0 and the 255 is not counted. A row
  // of -1 matches nothing and gives 0.
  for (int i = 1, r = 0; i <= kChoiceEntries; ++i) {
    if (editArray[i] == kChoiceEmpty) continue;
    if (r++ == row) return i;
  }
  return 0;
}
}  // namespace

void TEVENTTOEDIT::DeleteClick() {
  const int row = ListBoxID101->currentRow();
  const int i = EditArray ? EntryOfRow(EditArray, row) : 0;
  if (i == 0 || EditArray[i] == kChoiceDeleted || !staff_) return;
  NoteRec& n = staff_->NoteArray[EditArray[i]];
  // If the deletion fails, the entry and its row stay as they were.
  if (n.SeqPtr && !staff_->DeleteEvent(n.SeqPtr, true)) return;
  // The pointer is cleared and the entry marked before refilling, so FillList shows the deleted
  // line and doesn't read the removed event.
  n.SeqPtr = nullptr;
  EditArray[i] = kChoiceDeleted;
  FillList(row);
}

void TEVENTTOEDIT::done(int result) {
  // The result is the zero-based list row, not the NoteArray index: picking the second line gives
  // 1. No row or a deleted one gives kChoiceEmpty.
  if (result == QDialog::Accepted && TheNoteToEdit) {
    const int row = ListBoxID101->currentRow();
    const int i = EditArray ? EntryOfRow(EditArray, row) : 0;
    *TheNoteToEdit = i == 0 || EditArray[i] == kChoiceDeleted ? kChoiceEmpty : static_cast<uint8_t>(row);
  }
  TVXForm::done(result);
}

int8_t StaffWinObj2::NoteToEditScreen(uint8_t* editArray, int32_t helpId, int32_t trackNum, uint8_t action) {
  (void)helpId;
  uint8_t chosen = kChoiceEmpty;
  TEVENTTOEDIT d(dynamic_cast<QWidget*>(this), this);
  d.EditArray = editArray;
  d.TrackNumber = trackNum;
  d.EditAction = action;
  d.TheNoteToEdit = &chosen;
  d.Prepare();
  const bool ok = RunModal(&d) == QDialog::Accepted;
  // OK without a usable note counts as Cancel. The repaint is needed because notes may have been
  // deleted while the dialog was open.
  if (!ok || chosen == kChoiceEmpty) {
    RepaintNoteArea();
    return -1;
  }
  return static_cast<int8_t>(chosen);
}

}  // namespace vx
