/*
 * Provides two modal dialogs, one that edits a SysEx bank as hex text and one that picks a
 * dump-request macro. RunSysexBankEditor reads the bank, turns it into text and hands it to the
 * editor, whose accept() parses the text and writes the bank back. RunInstrumentsDialog lists the
 * macros and returns the choice as a number counted from 1.
 */
#include "setup/ui/sysex_editor.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/song_file_io.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui_services.h"
#include "core/untyped_file.h"
#include "settings/song_file_settings.h"
#include "settings/sysex_data.h"
#include "settings/sysex_librarian.h"
#include "setup/ui/setup_dialog_parts.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

// Gives null when the tag is missing or belongs to something other than a push button. Call it
// after SetupButtons, which creates the tagged buttons.
QPushButton* ButtonByTag(QWidget* w, int tag) { return qobject_cast<QPushButton*>(FindComponentByTag(w, tag)); }

}  // namespace

TSYSEXEDITOR::TSYSEXEDITOR(QWidget* owner, int slot) : TVXForm(owner), Slot(slot) {
  setObjectName("SYSEXEDITOR");
  setWindowTitle(SetupCaption(860, "Edit SysEx"));
  setProperty("helpContext", 49232);
  MemoID101 = new QPlainTextEdit(this);
  MemoID101->setObjectName("MemoID101");
  QFont fixed("Monospace");
  fixed.setStyleHint(QFont::TypeWriter);
  MemoID101->setFont(fixed);
  MemoID101->setToolTip(QString::fromStdString(PSHint(5081)));
  MemoID101->setGeometry(8, 8, 560, 300);
  SetupButtons(this, 8, 316);
  OKButton = ButtonByTag(this, 1);
  CancelButton = ButtonByTag(this, 2);
  HelpButton = ButtonByTag(this, 3);
  // Must follow SetupButtons, which translates the standard captions and would otherwise overwrite
  // this text.
  if (TranslateDialogTexts) OKButton->setText(QString::fromStdString(PS(861)));
  resize(576, 352);
}

void TSYSEXEDITOR::accept() {
  const std::string text = MemoID101->toPlainText().toStdString();
  // Unchanged or empty text closes the dialog as accepted without writing, so emptying the editor
  // does not clear the bank.
  if (text == EditorText || text.empty()) {
    TVXForm::accept();
    return;
  }
  SetWaitCursor(true);
  std::vector<uint8_t> bytes;
  const int r = ReadSysexHexText(text, bytes);
  SetWaitCursor(false);
  if (r > 0) {
    ErrorMessageBox(PS(799));
    QTextCursor c(MemoID101->document());
    // A positive result is the position of the offending character, counted from 1. Result 5
    // selects from 4 to 5, which is the fifth character.
    c.setPosition(r - 1);
    c.setPosition(r, QTextCursor::KeepAnchor);
    MemoID101->setTextCursor(c);
    MemoID101->setFocus();
    return;
  }
  // Text lacking the F0 start or the F7 end gets its own message, and the dialog stays open for
  // correction.
  if (r == kSysexTextNoF0 || r == kSysexTextNoF7) {
    OKMessageBox(PS(r == kSysexTextNoF0 ? 800 : 801));
    MemoID101->setFocus();
    return;
  }
  // The bank file is replaced whole, so a failed write keeps the old bank.
  if (const int err = WriteSysexBank(Slot, bytes)) {
    DosError(IOCodeFromErrno(err, true));
    return;
  }
  Song.SongModified = true;
  TVXForm::accept();
}

bool RunSysexBankEditor(int slot, QWidget* owner) {
  if (slot < 1 || slot > kSysexBankCount) return false;
  SysexLibrarianVars.SysexCurrentSlot = static_cast<uint16_t>(slot);
  std::string text;
  // An empty slot skips the read and opens a blank editor, so a bank can be typed in from nothing.
  if (SongFileVars.SysexBanks[slot].Size > 0) {
    std::vector<uint8_t> bytes;
    SetWaitCursor(true);
    const bool read = ReadSysexBank(slot, bytes);
    SetWaitCursor(false);
    if (!read) {
      OKMessageBox(PS(798));
      return false;
    }
    // A bank of exactly 10000 bytes can still be edited; 10001 is refused.
    if (bytes.size() > static_cast<size_t>(kMaxEditableBank)) {
      OKMessageBox(PS(803));
      return false;
    }
    text = SysexToHexText(bytes, true, true);
  }
  TSYSEXEDITOR d(owner, slot);
  // accept() compares against EditorText, so it has to hold the same text that is put in the
  // editor.
  d.EditorText = text;
  d.MemoID101->setPlainText(QString::fromStdString(text));
  // OK alone does not prove a write, since accept() also closes on unchanged or empty text. The
  // same two conditions are tested again here.
  return RunModal(&d) == QDialog::Accepted && d.MemoID101->toPlainText().toStdString() != text &&
         !d.MemoID101->toPlainText().isEmpty();
}

TINSTRUMENTS::TINSTRUMENTS(QWidget* owner, const std::vector<TRequestMacro>& macros, int selected) : TVXForm(owner) {
  setObjectName("INSTRUMENTS");
  setWindowTitle(QString::fromStdString(TranslateDialogTexts ? PS(183) : std::string("Instruments")));
  setProperty("helpContext", 49232);
  ListBoxID101 = new QListWidget(this);
  ListBoxID101->setObjectName("ListBoxID101");
  ListBoxID101->setToolTip(QString::fromStdString(PSHint(5084)));
  ListBoxID101->setGeometry(8, 8, 280, 240);
  for (const TRequestMacro& m : macros) ListBoxID101->addItem(QString::fromStdString(m.Name));
  // The selection counts from 1 and is clamped: with 5 macros, 0 selects the first row and 9 the
  // last. The empty check is needed because std::clamp requires its upper bound not to be below
  // the lower.
  if (!macros.empty()) ListBoxID101->setCurrentRow(std::clamp(selected, 1, static_cast<int>(macros.size())) - 1);
  connect(ListBoxID101, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  SetupButtons(this, 8, 256);
  OKButton = ButtonByTag(this, 1);
  CancelButton = ButtonByTag(this, 2);
  HelpButton = ButtonByTag(this, 3);
  resize(296, 292);
}

bool RunInstrumentsDialog(const std::vector<TRequestMacro>& macros, int& chosen, QWidget* owner) {
  if (macros.empty()) return false;
  TINSTRUMENTS d(owner, macros, chosen);
  // chosen keeps its old value on Cancel or when no row is selected.
  if (RunModal(&d) != QDialog::Accepted || d.ListBoxID101->currentRow() < 0) return false;
  chosen = d.ListBoxID101->currentRow() + 1;
  return true;
}

}  // namespace vx
