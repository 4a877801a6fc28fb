/*
 * Edits the event filter: which kinds of events pass and within which value ranges. The form holds
 * a private copy of the record, fills its fields from it, and on OK reads them back by tag into a
 * second copy that replaces the first when the whole set is valid. RunDataFilterDialog shows the
 * form for the main or notation filter, stores the accepted record, and goes on to the second
 * filter if the switch in FilterVars is on. The numeric tags tie the constructor to ReadFields, so
 * a changed tag must be changed in both.
 */
#include "editing/ui/data_filter_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <type_traits>

#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"

namespace vx {

namespace {

constexpr int kHelpContext = 49193;

// A tag of 0 means the box gets none; such a box can be reached through its member pointer but not
// by a tag lookup. MakeLabel follows the same rule.
QCheckBox* MakeCheck(QWidget* parent, const QString& text, int tag, int x, int y, const char* name) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(name);
  c->setGeometry(x, y, 150, 20);
  if (tag) SetTag(c, tag);
  return c;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int tag, int x, int y, int w = 70) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, 18);
  if (tag) SetTag(l, tag);
  return l;
}

QString Num(int v) { return QString::number(v); }
QString Text(TFilterText t) { return QString::fromStdString(GetFilterText(t)); }

}  // namespace

// DlgRec starts as a copy of the caller's record, so the original stays untouched until the caller
// copies DlgRec back.
TDATAFILTER::TDATAFILTER(QWidget* owner, const FilterRec& rec, bool isMainFilter)
    : TVXForm(owner), DlgRec(rec), isMain_(isMainFilter) {
  setObjectName("DATAFILTER");
  setWindowTitle(QString::fromStdString(PS(120)));
  setProperty("helpContext", kHelpContext);
  setFixedSize(470, 360);
  MakeLabel(this, QString::fromStdString(PS(105)), 217, 10, 8);
  MakeLabel(this, QString::fromStdString(PS(106)), 218, 170, 8);
  MakeLabel(this, QString::fromStdString(PS(107)), 219, 270, 8);
  MakeLabel(this, QString::fromStdString(PS(108)), 220, 370, 8);

  NoteCheckBox = MakeCheck(this, "&Notes", 222, 10, 30, "NoteCheckBox");
  // The edits made by Field are not kept in members. Note limits are shown by their stored text,
  // the other limits as plain numbers.
  Field(223, 170, 30)->setText(Text(rec.NoteMinStr));
  Field(224, 215, 30)->setText(Text(rec.NoteMaxStr));
  Field(225, 270, 30)->setText(Num(rec.NoteVelMin));
  Field(226, 315, 30)->setText(Num(rec.NoteVelMax));
  Field(227, 370, 30)->setText(Num(rec.NoteDurMin));
  Field(228, 415, 30)->setText(Num(rec.NoteDurMax));

  CtrlCheckBox = MakeCheck(this, "&Controllers", 230, 10, 56, "CtrlCheckBox");
  Field(231, 170, 56)->setText(Num(rec.ControlMin));
  Field(232, 215, 56)->setText(Num(rec.ControlMax));
  Field(233, 270, 56)->setText(Num(rec.ContrValMin));
  Field(234, 315, 56)->setText(Num(rec.ContrValMax));

  KeyAftCheckBox = MakeCheck(this, "&Key Aftertouch", 236, 10, 82, "KeyAftCheckBox");
  Field(237, 170, 82)->setText(Text(rec.KeyMinStr));
  Field(238, 215, 82)->setText(Text(rec.KeyMaxStr));
  Field(239, 270, 82)->setText(Num(rec.KeyValMin));
  Field(240, 315, 82)->setText(Num(rec.KeyValMax));

  ProgCheckBox = MakeCheck(this, "&Program Changes", 242, 10, 108, "ProgCheckBox");
  Field(243, 170, 108)->setText(Num(rec.PatchMin));
  Field(244, 215, 108)->setText(Num(rec.PatchMax));

  BendCheckBox = MakeCheck(this, "Pitch &Wheel", 246, 10, 134, "BendCheckBox");
  Field(247, 270, 134)->setText(Num(rec.WheelMin));
  Field(248, 315, 134)->setText(Num(rec.WheelMax));

  ChnAftCheckBox = MakeCheck(this, DesignedText(140, "C&hannel Aftertouch"), 250, 10, 160, "ChnAftCheckBox");
  Field(251, 270, 160)->setText(Num(rec.ChnAftMin));
  Field(252, 315, 160)->setText(Num(rec.ChnAftMax));

  MakeLabel(this, "MIDI C&hannel", 0, 10, 188, 150);
  Field(254, 170, 186)->setText(Num(rec.MIDIChMin));
  Field(255, 215, 186)->setText(Num(rec.MIDIChMax));

  LyricsCheckBox = MakeCheck(this, "&Lyrics and Text", 257, 10, 214, "LyricsCheckBox");
  AudioCheckBox = MakeCheck(this, "&Audio", 0, 170, 214, "AudioCheckBox");
  SysexCheckBox = MakeCheck(this, "&Sysex", 0, 270, 214, "SysexCheckBox");
  UseSecondaryFilterCheckBox = MakeCheck(this, "Use Secondary Filter", 256, 10, 240, "UseSecondaryFilterCheckBox");
  UseSecondaryFilterCheckBox->setFixedWidth(250);
  // This switch lives in FilterVars and not in the record. The second filter's form hides the box,
  // and ReadFields then leaves the switch alone.
  UseSecondaryFilterCheckBox->setChecked(FilterVars.SecondFilterEnabled);
  UseSecondaryFilterCheckBox->setVisible(isMainFilter);

  Memo1 = new QPlainTextEdit(QString::fromUtf8(MsgText(2125)), this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setGeometry(10, 266, 450, 50);

  NoteCheckBox->setChecked(rec.Note);
  CtrlCheckBox->setChecked(rec.Control);
  KeyAftCheckBox->setChecked(rec.KeyAft);
  ProgCheckBox->setChecked(rec.Patch);
  BendCheckBox->setChecked(rec.Wheel);
  ChnAftCheckBox->setChecked(rec.ChnAft);
  LyricsCheckBox->setChecked(rec.Lyrics);
  AudioCheckBox->setChecked(rec.Audio);
  SysexCheckBox->setChecked(rec.Sysex);

  OKButton = new QPushButton("OK", this);
  CancelButton = new QPushButton("Cancel", this);
  HelpButton = new QPushButton("&Help", this);
  int x = 220;
  // The buttons start at x = 220, 302 and 384; the last ends at 459, inside the width of 470.
  for (auto [b, tag] : {std::pair{OKButton, 1}, std::pair{CancelButton, 2}, std::pair{HelpButton, 3}}) {
    b->setGeometry(x, 326, 75, 25);
    SetTag(b, tag);
    x += 82;
  }
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &TDATAFILTER::accept);
  connect(CancelButton, &QPushButton::clicked, this, &TDATAFILTER::reject);
  TranslateOKCancelHelp(this);
}

// Creates a small edit owned by the form. Its tag is the one means by which ReadFields finds it
// again.
QLineEdit* TDATAFILTER::Field(int tag, int x, int y) {
  auto* e = new QLineEdit(this);
  e->setGeometry(x, y, 42, 20);
  SetTag(e, tag);
  return e;
}

bool ReadFilterNote(QWidget* form, int tag, uint8_t& value, TFilterText& text) {
  auto* edit = qobject_cast<QLineEdit*>(FindComponentByTag(form, tag));
  const QString typed = edit ? edit->text().trimmed() : QString();
  bool isNumber = false;
  // Just the success flag of the conversion matters here. Text such as 60 takes the number path,
  // while a note name or an empty field goes to the note reader.
  typed.toInt(&isNumber);
  int32_t err = 0;
  std::string name;
  int32_t n;
  if (isNumber) {
    // A number outside 0 to 127, such as 200, is still handled as a number, so it fails on its
    // range and is not tried as a note name.
    n = GetIntByTag(form, tag, 0, 127, err, value);
    name = NoteNumberToName(static_cast<uint8_t>(n));
  } else {
    n = GetNoteByTag(form, tag, err, value, name);
  }
  // The name may already have been formed from a rejected number, but value and text are written
  // only past this point, so they stay in step with each other.
  if (err != 0) return false;
  value = static_cast<uint8_t>(n);
  SetFilterText(text, name);
  return true;
}

bool ReadFilterNumber(QWidget* form, int tag, int32_t lo, int32_t hi, int32_t& value) {
  int32_t err = 0;
  // The present value is handed to the reader along with the limits, and is overwritten only when
  // err is still 0.
  const int32_t n = GetIntByTag(form, tag, lo, hi, err, value);
  if (err != 0) return false;
  value = n;
  return true;
}

bool TDATAFILTER::ReadFields() {
  // Reading goes into a copy, so a failure halfway through cannot leave DlgRec with a mixture of
  // old and new limits.
  FilterRec r = DlgRec;
  auto note = [&](int tag, uint8_t& value, TFilterText& text) { return ReadFilterNote(this, tag, value, text); };
  // The record's members have different integer types, so each is widened to int32_t for the
  // reader and cast back afterwards. The cast keeps the value as long as lo and hi fit the
  // member's type; check that when adding a field.
  auto number = [&](int tag, int32_t lo, int32_t hi, auto& value) {
    int32_t n = value;
    if (!ReadFilterNumber(this, tag, lo, hi, n)) return false;
    value = static_cast<std::remove_reference_t<decltype(value)>>(n);
    return true;
  };
  // The && chain stops at the first bad field, so the user gets one message at a time. The limits
  // are checked even for kinds of events whose box is not ticked. Pitch wheel values are signed
  // around a centre of 0, and MIDI channels count from 1 to 16.
  const bool ok = note(223, r.NoteMin, r.NoteMinStr) && note(224, r.NoteMax, r.NoteMaxStr) &&
                  number(225, 0, 127, r.NoteVelMin) && number(226, 0, 127, r.NoteVelMax) &&
                  number(227, 0, 65535, r.NoteDurMin) && number(228, 0, 65535, r.NoteDurMax) &&
                  number(231, 0, 127, r.ControlMin) && number(232, 0, 127, r.ControlMax) &&
                  number(233, 0, 127, r.ContrValMin) && number(234, 0, 127, r.ContrValMax) &&
                  note(237, r.KeyAftMin, r.KeyMinStr) && note(238, r.KeyAftMax, r.KeyMaxStr) &&
                  number(239, 0, 127, r.KeyValMin) && number(240, 0, 127, r.KeyValMax) &&
                  number(243, 0, 127, r.PatchMin) && number(244, 0, 127, r.PatchMax) &&
                  number(247, -8192, 8191, r.WheelMin) && number(248, -8192, 8191, r.WheelMax) &&
                  number(251, 0, 127, r.ChnAftMin) && number(252, 0, 127, r.ChnAftMax) &&
                  number(254, 1, 16, r.MIDIChMin) && number(255, 1, 16, r.MIDIChMax);
  if (!ok) return false;
  r.Note = NoteCheckBox->isChecked();
  r.Control = CtrlCheckBox->isChecked();
  r.KeyAft = KeyAftCheckBox->isChecked();
  r.Patch = ProgCheckBox->isChecked();
  r.Wheel = BendCheckBox->isChecked();
  r.ChnAft = ChnAftCheckBox->isChecked();
  r.Lyrics = LyricsCheckBox->isChecked();
  r.Audio = AudioCheckBox->isChecked();
  r.Sysex = SysexCheckBox->isChecked();
  DlgRec = r;
  // The switch is written after validation has passed, and RunDataFilterDialog relies on finding
  // the new state there when the form closes.
  if (isMain_) FilterVars.SecondFilterEnabled = UseSecondaryFilterCheckBox->isChecked();
  return true;
}

void TDATAFILTER::accept() {
  // When ReadFields fails, the base accept() is not called and the form stays open for a
  // correction.
  if (ReadFields()) TVXForm::accept();
}

bool RunDataFilterDialog(int32_t, bool useNotationFilter) {
  FilterRec* main = useNotationFilter ? FilterVars.NotationDataFilter : FilterVars.DataFilter;
  // Both records must exist, even if the second filter turns out to be off.
  if (!main || !FilterVars.SecondDataFilter) return false;
  for (;;) {
    // Each pass builds the form anew from the stored record, so coming back from the second dialog
    // shows the values accepted a moment ago.
    FilterVars.DataFilterTarget = main;
    TDATAFILTER first(nullptr, *main, true);
    if (RunModal(&first) != QDialog::Accepted) return false;
    *main = first.DlgRec;
    // This reads the switch as the first form has just set it, not its state when the function was
    // called.
    if (!FilterVars.SecondFilterEnabled) return true;
    FilterVars.DataFilterTarget = FilterVars.SecondDataFilter;
    TDATAFILTER second(nullptr, *FilterVars.SecondDataFilter, false);
    // Anything but OK falls through to the next pass of the loop and reopens the main filter, with
    // the second record unchanged.
    if (RunModal(&second) == QDialog::Accepted) {
      *FilterVars.SecondDataFilter = second.DlgRec;
      return true;
    }
  }
}

}  // namespace vx
