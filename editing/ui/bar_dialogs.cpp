/*
 * Asks for a starting bar and a number of bars, then inserts blank bars or deletes existing ones.
 * One form serves both jobs: its constructor builds both groups, derives the bar and count from
 * From and Thru, and hides the group that the Insert flag does not call for. accept() checks the
 * visible fields and copies them to the globals, from which RunInsertOrDeleteBars feeds the actual
 * edit. The check box settings carry over to the next use, while bar and count are worked out
 * afresh each time the form is built.
 */
#include "editing/ui/bar_dialogs.h"

#include "editing/time_edits.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/window_handles.h"
#include "editing/refresh_after_edit.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "transport/transport.h"
#include "platform/static_init.h"

namespace vx {

// Bars are held here counted from 1, without BarNumberOffset; the offset is added for display and
// taken off again in accept().
int32_t InsertAtBar = 1, InsertBarCount = 1, DeleteFromBar = 1, DeleteBarCount = 1;
VX_CONSTINIT TBarDialogsVars BarDialogsVars;

namespace {

constexpr int32_t kMaxBarCount = 1000;
constexpr int32_t kMaxBar = 32766;
constexpr int kGroupHeight = 112;

QString Designed(int id, const char* english) {
  if (LanguageDLL) return QString::fromStdString(PS(id));
  return QString::fromUtf8(english);
}

void Hint(QWidget* w, int id) {
  // Without a language module, an id the catalogue lacks gets no tooltip at all.
  if (CatalogueHasId(static_cast<uint16_t>(id)) || LanguageDLL) w->setToolTip(QString::fromStdString(PSHint(id)));
}

// Builds one label and edit pair and returns the edit. The label is the edit's buddy, so its
// shortcut letter moves the focus there, and both show the same hint.
QLineEdit* Row(QGroupBox* g, const char* labelName, int msg, const char* text, const char* editName, int y, int hint) {
  auto* l = new QLabel(Designed(msg, text), g);
  l->setObjectName(QString::fromLatin1(labelName));
  l->setGeometry(10, y + 4, 170, 14);
  auto* e = new QLineEdit(g);
  e->setObjectName(QString::fromLatin1(editName));
  e->setGeometry(190, y, 60, 21);
  e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setBuddy(e);
  Hint(l, hint);
  Hint(e, hint);
  return e;
}

QCheckBox* Box(QGroupBox* g, const char* name, int msg, const char* text, int y, int hint) {
  auto* b = new QCheckBox(Designed(msg, text), g);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(10, y, 280, 20);
  Hint(b, hint);
  return b;
}

// A bar (shown with the offset) or a count; false after the reader's message.
bool ReadNumber(QLineEdit* e, int32_t lo, int32_t hi, int32_t& value) {
  // The caller's value goes in as the current one and is replaced only after a successful read, so
  // a rejected entry leaves it alone.
  int32_t err = 0;
  const int32_t v = GetEditInt(e, lo, hi, err, value);
  if (err) return false;
  value = v;
  return true;
}

}  // namespace

TInsertOrDeleteBarsDlg::TInsertOrDeleteBarsDlg(QWidget* owner, bool insert) : TVXForm(owner), Insert(insert) {
  setObjectName(QStringLiteral("InsertOrDeleteBarsDlg"));
  GroupBox1 = new QGroupBox(QString::fromStdString(PS(2753)), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 8, 300, kGroupHeight);
  Edit1 = Row(GroupBox1, "InsertLabel", 2756, "Insert at Bar:", "Edit1", 22, 4514);
  Edit2 = Row(GroupBox1, "NumberOfBarsToInsertLabel", 2755, "Number of Bars to Insert:", "Edit2", 50, 4515);
  CheckBox3 = Box(GroupBox1, "CheckBox3", 2757, "Adjust MIDI notes close to boundary", 80, 4516);
  Hint(GroupBox1, 4513);
  GroupBox2 = new QGroupBox(QString::fromStdString(PS(2754)), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(8, 8 + kGroupHeight + 8, 300, kGroupHeight + 24);
  Edit3 = Row(GroupBox2, "FromBarLabel", 2758, "Starting Bar:", "Edit3", 22, 4518);
  Edit4 = Row(GroupBox2, "NumberOfBarsToDeleteLabel", 2759, "Number of Bars:", "Edit4", 50, 4519);
  CheckBox1 = Box(GroupBox2, "CheckBox1", 2760, "Preserve recent Patch/Wheel/Controller", 80, 4520);
  CheckBox2 = Box(GroupBox2, "CheckBox2", 2761, "Adjust MIDI notes close to boundary", 104, 4521);
  Hint(GroupBox2, 4517);

  // The bar of From and the bars up to Thru, for both modes.
  const int32_t bar = TickToMeasure(FromValue);
  // Thru is treated as the first tick after the range, hence the -1. With From at the start of bar
  // 3 and Thru at the start of bar 5, Thru - 1 lies in bar 4 and the count is 4 - 3 + 1 = 2. The
  // inner max keeps a Thru of 0 from going negative.
  const int32_t count = std::min(TickToMeasure(std::max(ThruValue - 1, 0)) - bar + 1, kMaxBarCount);
  InsertAtBar = DeleteFromBar = bar;
  // A Thru that lies in a bar before From gives a count below 1, which is raised to one bar.
  InsertBarCount = DeleteBarCount = std::max(count, 1);

  QGroupBox* shown = Insert ? GroupBox1 : GroupBox2;
  (Insert ? GroupBox2 : GroupBox1)->hide();
  // The delete group was laid out below the insert group, so whichever is shown moves to the top
  // corner.
  shown->move(8, 8);
  if (Insert) {
    setProperty("helpContext", 49379);
    setWindowTitle(QString::fromStdString(PS(2753)));
    // A range that reaches the cap of 1000 bars proposes inserting a single bar instead; 999 bars
    // would still be proposed as 999. Deletion keeps the capped count.
    if (InsertBarCount >= kMaxBarCount) InsertBarCount = 1;
  } else {
    setProperty("helpContext", 49380);
    setWindowTitle(QString::fromStdString(PS(2754)));
  }
  // With an offset of -1, bar 3 is shown as 2.
  Edit1->setText(QString::number(InsertAtBar + BarNumberOffset));
  Edit2->setText(QString::number(InsertBarCount));
  Edit3->setText(QString::number(DeleteFromBar + BarNumberOffset));
  Edit4->setText(QString::number(DeleteBarCount));
  CheckBox3->setChecked(BarDialogsVars.AdjustNotesOnInsert);
  CheckBox1->setChecked(BarDialogsVars.PreserveControllersOnDelete);
  CheckBox2->setChecked(BarDialogsVars.AdjustNotesOnDelete);

  // The buttons follow the height of the visible group: 8 + 112 + 12 = 132 for inserting, 8 + 136
  // + 12 = 156 for deleting.
  const int buttonsY = 8 + shown->height() + 12;
  PlaceOkCancelHelpButtons(this, {"OK", "Cancel", "Help"}, QStringLiteral("&Help"), 20, buttonsY, 80, 95);
  if (LanguageDLL) TranslateOKCancelHelp(this);
  setFixedSize(316, buttonsY + 37);
}

void TInsertOrDeleteBarsDlg::accept() {
  const int32_t offset = BarNumberOffset;
  if (Insert) {
    int32_t bar = InsertAtBar + offset, count = InsertBarCount;
    // The limits shift with the offset. With -1 the field accepts 0 to 32765, and subtracting the
    // offset below gives bars 1 to 32766. Both fields are read into locals first, so a bad count
    // does not leave a new bar stored on its own.
    if (!ReadNumber(Edit1, offset + 1, offset + kMaxBar, bar)) return;
    if (!ReadNumber(Edit2, 1, kMaxBarCount, count)) return;
    InsertAtBar = bar - offset;
    InsertBarCount = count;
    BarDialogsVars.AdjustNotesOnInsert = CheckBox3->isChecked();
  } else {
    int32_t bar = DeleteFromBar + offset, count = DeleteBarCount;
    if (!ReadNumber(Edit3, offset + 1, offset + kMaxBar, bar)) return;
    if (!ReadNumber(Edit4, 1, kMaxBarCount, count)) return;
    DeleteFromBar = bar - offset;
    DeleteBarCount = count;
    BarDialogsVars.PreserveControllersOnDelete = CheckBox1->isChecked();
    BarDialogsVars.AdjustNotesOnDelete = CheckBox2->isChecked();
  }
  TVXForm::accept();
}

bool RunInsertOrDeleteBars(bool insert) {
  if (Song.Switches->ClockRunning.load()) StopPlayback(true);
  TInsertOrDeleteBarsDlg d(MainFormWidget(), insert);
  if (RunModal(&d) != QDialog::Accepted) return false;
  // The result is that of the edit itself, so false can mean either a cancelled dialog or an edit
  // that reported failure. The windows are refreshed only after success.
  const bool done = insert ? InsertBlankBars(InsertAtBar, InsertBarCount, BarDialogsVars.AdjustNotesOnInsert)
                          : DeleteBars(DeleteFromBar, DeleteBarCount, BarDialogsVars.PreserveControllersOnDelete,
                                       BarDialogsVars.AdjustNotesOnDelete);
  if (done) {
    // Events, tempo and meter changes, chords and markers moved: every window
    // that lists or draws them shows the song as it is now.
    RefreshAfterEdit();
    // PostMessage queues the message and returns at once, so the main window handles it after this
    // call has moved on.
    if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 7, 0, 0);
  }
  return done;
}

}  // namespace vx
