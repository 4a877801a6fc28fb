/*
 * Lets the user set a notation symbol's kind, start, length, staff and offset, and choose between
 * inserting and removing. RunNotationEventDialog copies the caller's values into the dialog's
 * fields, LoadFields puts them into the controls, and the modal run follows. Both OK buttons end
 * in done, which reads the controls back into the fields, and only an accepted run copies those
 * fields to the caller. Number fields are read and written by tag, so the tags set in the
 * constructor must match those used in LoadFields and done.
 */
#include "notation/engine/ui/notation_event_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <initializer_list>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"

namespace vx {

uint8_t SnapToNotesSetting = 1;

namespace {

// The position is relative to the parent, so Edit1 at 90, 18 lies inside GroupBox1 and not at that
// point of the dialog. The parent also owns the new field.
QLineEdit* NumberEdit(QWidget* parent, const char* name, int tag, int x, int y) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setGeometry(x, y, 56, 24);
  SetTag(e, tag);
  return e;
}

QLabel* Caption(QWidget* parent, const QString& text, int x, int y, int w) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, 20);
  return l;
}

}  // namespace

TNotationEventDlg::TNotationEventDlg(QWidget* owner) : TVXForm(owner) {
  setObjectName("NotationEventDlg");
  setWindowTitle(QStringLiteral("Notation Event"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(560, 300);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setGeometry(12, 12, 180, 190);
  SetTag(ListBox1, 201);
  // Nine rows for nine kinds: the event type is the row plus 1, so message 2689 is type 1 and 2697
  // is type 9. Adding or reordering rows shifts the types tested in ShowControlsOfType and done.
  for (int id = 2689; id <= 2697; ++id) ListBox1->addItem(QString::fromStdString(PS(id)));
  Label1 = Caption(this, QString::fromStdString(PS(2699)), 210, 12, 240);
  Label1->setObjectName("Label1");
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setGeometry(210, 34, 150, 24);
  SetTag(ComboBox1, 208);
  ComboBox1->addItem(QString::fromStdString(PS(2687)));
  ComboBox1->addItem(QString::fromStdString(PS(2688)));
  SpinEdit1 = new QSpinBox(this);
  SpinEdit1->setObjectName("SpinEdit1");
  SpinEdit1->setRange(-63, 64);
  SpinEdit1->setGeometry(400, 34, 70, 24);
  SetTag(SpinEdit1, 210);
  Label7 = Caption(this, QStringLiteral("Offset (+values=lower, - values= higher)"), 370, 60, 185);
  Label7->setObjectName("Label7");
  Label7->setWordWrap(true);
  // Caption makes labels 20 pixels high; the wrapped text needs more, so the geometry is set
  // again.
  Label7->setGeometry(370, 60, 185, 36);
  CheckBox1 = new QCheckBox(QStringLiteral("&Snap to notes toward beginning/end of range"), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setGeometry(210, 100, 340, 22);
  SetTag(CheckBox1, 211);
  GroupBox1 = new QGroupBox(QStringLiteral("Length of Event"), this);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(210, 128, 160, 76);
  Caption(GroupBox1, QStringLiteral("Beats:"), 8, 20, 60);
  Edit1 = NumberEdit(GroupBox1, "Edit1", 202, 90, 18);
  Caption(GroupBox1, QStringLiteral("Ticks:"), 8, 46, 60);
  Edit2 = NumberEdit(GroupBox1, "Edit2", 203, 90, 44);
  Caption(this, QStringLiteral("Start (Measure : Beat : Tick):"), 380, 128, 175);
  EditMeasure = NumberEdit(this, "EditMeasure", 204, 380, 150);
  EditBeats = NumberEdit(this, "EditBeats", 205, 440, 150);
  EditTicks = NumberEdit(this, "EditTicks", 206, 500, 150);
  EditMeasure->setFixedWidth(56);
  EditBeats->setFixedWidth(56);
  EditTicks->setFixedWidth(52);
  auto button = [this](const char* name, const QString& text, int tag, int x, int w) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setGeometry(x, 256, w, 28);
    SetTag(b, tag);
    return b;
  };
  OK = button("OK", QStringLiteral("OK - Insert Event"), 1, 12, 130);
  Button1 = button("Button1", QStringLiteral("OK - Remove Event"), 0, 150, 130);
  Cancel = button("Cancel", QStringLiteral("Cancel"), 2, 288, 90);
  Help = button("Help", QStringLiteral("Help"), 3, 386, 90);
  OK->setDefault(true);
  // InsertEvent must be set before accept, because accept runs done, which checks it to decide
  // whether a length is required. It is also all that tells the two OK buttons apart afterwards.
  connect(OK, &QPushButton::clicked, this, [this] {
    InsertEvent = true;
    accept();
  });
  connect(Button1, &QPushButton::clicked, this, [this] {
    InsertEvent = false;
    accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  setProperty("helpContext", 49381);
  connect(Help, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  // The row is -1 when nothing is current; the clamp turns that into type 1.
  connect(ListBox1, &QListWidget::currentRowChanged, this,
          [this](int row) { ShowControlsOfType(static_cast<uint8_t>(std::clamp(row, 0, 8) + 1)); });
  if (TranslateStandardButtons) TranslateOKCancelHelp(this);
  // Hints are numbered by position in this list, from 4683 for ListBox1 to 4691 for SpinEdit1, so
  // a control inserted in the middle shifts the hints of those after it.
  int hint = 4683;
  for (QWidget* w : std::initializer_list<QWidget*>{ListBox1, ComboBox1, CheckBox1, Edit1, Edit2, EditMeasure, EditBeats,
                                                    EditTicks, SpinEdit1})
    CatalogueHint(w, hint++);
}

// Type 9 needs only a number, so the spin box takes the combo box's place and the combo and snap
// boxes are hidden. The other types undo this, and of them only type 1 keeps the spin box and its
// caption.
void TNotationEventDlg::ShowControlsOfType(uint8_t type) {
  if (type == 9) {
    ComboBox1->hide();
    CheckBox1->hide();
    SpinEdit1->move(ComboBox1->pos());
    SpinEdit1->show();
    Label1->setText(QString::fromStdString(PS(2698)));
    Label7->hide();
  } else {
    // Type 9 may have moved the spin box, so it goes back to the x the constructor gave it.
    SpinEdit1->move(400, ComboBox1->y());
    SpinEdit1->setVisible(type == 1);
    Label7->setVisible(type == 1);
    Label1->setText(QString::fromStdString(PS(2699)));
    ComboBox1->show();
    CheckBox1->show();
  }
}

void TNotationEventDlg::LoadFields() {
  // The start as measure, beat and tick under the meter in force there.
  uint16_t measure = 1;
  uint8_t beat = 1;
  int32_t ticks = 0;
  TickToMBT(std::max(TheTime, 0), measure, beat, ticks);
  if (Song.TimeVars) ChaseMeterToTick(Song.TimeVars->CurrentTick.load());
  // The user sees bar numbers shifted by BarNumberOffset: with an offset of 2, measure 3 is shown
  // as 5, and done subtracts the 2 again.
  SetIntByTag(measure + BarNumberOffset, this, 204);
  SetIntByTag(beat, this, 205);
  SetIntByTag(ticks, this, 206);
  SetIntByTag(LengthBeats, this, 202);
  SetIntByTag(LengthTicks, this, 203);
  ComboBox1->setCurrentIndex(std::clamp(TheClef, 0, 1));
  CheckBox1->setChecked(SnapToNotes);
  SpinEdit1->setValue(std::clamp(TheOffset, -63, 64));
  ListBox1->setCurrentRow(std::clamp<int>(EventType, 1, 9) - 1);
  // The list signals only when its row changes, so this direct call sets the controls even if the
  // row was already current.
  ShowControlsOfType(static_cast<uint8_t>(std::clamp<int>(EventType, 1, 9)));
}

// Everything is read into locals first and stored only after the length check, so a refused OK
// leaves the fields as they were. Cancel skips the reading altogether.
void TNotationEventDlg::done(int result) {
  if (result == QDialog::Accepted) {
    // A rejected field keeps its previous value (its reader has said why).
    int32_t error = 0;
    const int32_t beats = GetIntByTag(this, 202, 0, 127, error, LengthBeats);
    error = 0;
    const int32_t ticks = GetIntByTag(this, 203, 0, 120, error, LengthTicks);
    uint16_t m0 = 1;
    uint8_t b0 = 1;
    int32_t t0 = 0;
    // The old start is split again to give the measure, beat and tick readers their fallback
    // values.
    TickToMBT(std::max(TheTime, 0), m0, b0, t0);
    error = 0;
    const int32_t measure = GetIntByTag(this, 204, BarNumberOffset + 1, BarNumberOffset + 65535, error, m0 + BarNumberOffset) -
                            BarNumberOffset;
    error = 0;
    const int32_t beat = GetIntByTag(this, 205, 1, 4, error, b0);
    error = 0;
    const int32_t tick = GetIntByTag(this, 206, 0, Song.TempoVars ? Song.TempoVars->PPQ : 480, error, t0);
    const uint8_t type = static_cast<uint8_t>(std::clamp(ListBox1->currentRow(), 0, 8) + 1);
    // Only inserting types 1 to 3 needs a length; removal passes with 0 beats and 0 ticks.
    // Returning before TVXForm::done is what keeps the dialog open.
    if (InsertEvent && beats == 0 && ticks == 0 && type >= 1 && type <= 3) {
      // A ranged symbol needs a length; the dialog stays open.
      ErrorMessageBox(PS(type == 1 ? 2685 : 2686));
      return;
    }
    int32_t time = 0;
    MBTToTick(time, static_cast<uint16_t>(std::clamp(measure, 1, 65535)), static_cast<uint8_t>(beat), tick);
    if (Song.TimeVars) ChaseMeterToTick(Song.TimeVars->CurrentTick.load());
    TheTime = std::min(time, 16777215);
    LengthBeats = beats;
    LengthTicks = ticks;
    EventType = type;
    // Type 9 hides the snap and combo boxes, so their earlier values are kept instead of being
    // read from controls the user couldn't see.
    if (type != 9) {
      SnapToNotes = CheckBox1->isChecked();
      TheClef = ComboBox1->currentIndex();
    }
    // Only these two types show the spin box; for the rest TheOffset keeps the value it was opened
    // with.
    if (type == 1 || type == 9) TheOffset = SpinEdit1->value();
  }
  TVXForm::done(result);
}

bool RunNotationEventDialog(uint8_t& eventType, int32_t& startTime, int32_t& lengthBeats, bool& insert, bool& snap,
                            int32_t& offset, int32_t& clef, int32_t& lengthTicks, QWidget* owner) {
  TNotationEventDlg d(owner);
  d.EventType = eventType;
  d.TheTime = startTime;
  d.LengthBeats = lengthBeats;
  d.LengthTicks = lengthTicks;
  d.TheClef = clef;
  d.SnapToNotes = snap;
  d.InsertEvent = insert;
  // Type 9 starts from 0 whatever offset the caller passes.
  d.TheOffset = eventType == 9 ? 0 : offset;
  d.LoadFields();
  // Returning here leaves all the caller's references untouched.
  if (RunModal(&d) != QDialog::Accepted) return false;
  eventType = d.EventType;
  startTime = d.TheTime;
  lengthBeats = d.LengthBeats;
  lengthTicks = d.LengthTicks;
  insert = d.InsertEvent;
  snap = d.SnapToNotes;
  clef = d.TheClef;
  // Negative offsets are returned with 128 added: -1 becomes 127 and -63 becomes 65. Values from 0
  // to 64 are unchanged, so the two ranges don't overlap.
  offset = d.TheOffset < 0 ? d.TheOffset + 128 : d.TheOffset;
  return true;
}

}  // namespace vx
