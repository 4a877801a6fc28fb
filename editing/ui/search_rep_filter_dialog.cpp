/*
 * Edits the value ranges of the one event kind enabled in a filter record. The constructor works
 * on its own copy, points its field members at the parts of that copy the kind uses, fills the
 * entries and hides those not needed. ReadFields goes back through the same pointers, and accept
 * closes the dialog only when the entries read correctly. The caller's record is overwritten after
 * OK, so Cancel leaves its values alone.
 */
#include "editing/ui/search_rep_filter_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "editing/ui/data_filter_dialog.h"

namespace vx {

namespace {

constexpr int kHelpContext = 49188;

// The kinds the dialog tells apart, from the record's enables.
enum class TKind { None, Note, KeyAft, Control, Patch, ChnAft, Wheel };

// The first enable found in this order wins: a record with both Note and Wheel set is edited as
// notes. With none set the dialog shows no value fields.
TKind EnabledKind(const FilterRec& r) {
  if (r.Note) return TKind::Note;
  if (r.KeyAft) return TKind::KeyAft;
  if (r.Control) return TKind::Control;
  if (r.Patch) return TKind::Patch;
  if (r.ChnAft) return TKind::ChnAft;
  if (r.Wheel) return TKind::Wheel;
  return TKind::None;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Text stored with the bound is shown as it stands; the note number is turned into a name only
// when there is none.
QString NoteText(TFilterText t, uint8_t note) {
  const std::string text = GetFilterText(t);
  return Q(text.empty() ? NoteNumberToName(note) : text);
}

}  // namespace

TSearchRepFilter::TSearchRepFilter(QWidget* owner, const FilterRec& rec, const std::string& caption)
    : TVXForm(owner), DlgRec(rec) {
  setObjectName("SearchRepFilter");
  setWindowTitle(Q(caption));
  setProperty("helpContext", kHelpContext);
  setFixedSize(410, 100);

  auto label = [this](const QString& text, const char* name, int x, int y, int w) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    l->setGeometry(x, y, w, 18);
    return l;
  };
  Note = label(QString(), "Note", 10, 34, 76);
  Range = label(Q(PS(106)), "Range", 90, 10, 96);
  Value = label(Q(PS(107)), "Value", 190, 10, 96);
  Duration = label(Q(PS(108)), "Duration", 290, 10, 110);
  // Lets the loop put each new entry into its own member: index 0 becomes MemoID201 with tag 201,
  // index 5 MemoID206 with tag 206. ReadFields finds the entries by these tags.
  QLineEdit** memos[] = {&MemoID201, &MemoID202, &MemoID203, &MemoID204, &MemoID205, &MemoID206};
  const int xs[] = {90, 140, 190, 240, 290, 348};
  for (int i = 0; i < 6; ++i) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString("MemoID%1").arg(201 + i));
    e->setGeometry(xs[i], 32, i < 4 ? 46 : 54, 20);
    SetTag(e, 201 + i);
    *memos[i] = e;
  }

  // Which fields the one enabled kind edits.
  FilterRec& r = DlgRec;
  // These flags decide what is shown, while the pointers set in the cases decide what is filled in
  // and read back. A new kind must set both alike, or a hidden entry would be read or a visible
  // one ignored.
  bool range = true, second = true, value = true, duration = false;
  int nameId = 0;
  switch (EnabledKind(r)) {
    case TKind::Note:
      nameId = 708;
      FirstMin = &r.NoteMin, FirstMax = &r.NoteMax, NoteTextMin = &r.NoteMinStr, NoteTextMax = &r.NoteMaxStr;
      ValueMin = &r.NoteVelMin, ValueMax = &r.NoteVelMax;
      duration = true;
      break;
    case TKind::KeyAft:
      nameId = 709;
      FirstMin = &r.KeyAftMin, FirstMax = &r.KeyAftMax, NoteTextMin = &r.KeyMinStr, NoteTextMax = &r.KeyMaxStr;
      ValueMin = &r.KeyValMin, ValueMax = &r.KeyValMax;
      break;
    case TKind::Control:
      nameId = 710;
      // FirstMax stays null, so one controller number is shown and read; ReadFields copies it into
      // the upper bound.
      FirstMin = &r.ControlMin;
      ValueMin = &r.ContrValMin, ValueMax = &r.ContrValMax;
      second = false;
      break;
    case TKind::Patch:
      nameId = 711;
      FirstMin = &r.PatchMin, FirstMax = &r.PatchMax;
      value = false;
      break;
    case TKind::ChnAft:
      nameId = 712;
      ValueMin = &r.ChnAftMin, ValueMax = &r.ChnAftMax;
      range = second = false;
      break;
    case TKind::Wheel:
      nameId = 730;
      // The wheel has pointers of its own because its signed range does not fit the uint8_t
      // fields. It shares entries 203 and 204 with the value range.
      WheelMin = &r.WheelMin, WheelMax = &r.WheelMax;
      range = second = false;
      break;
    case TKind::None: range = second = value = false; break;
  }
  // With no kind enabled the name stays empty and the label is a bare colon. Longer names are cut
  // to 15 bytes.
  if (nameId) KindName = PS(nameId);
  if (KindName.size() > 15) KindName.resize(15);
  Note->setText(Q(KindName + ":"));

  auto number = [](int v) { return QString::number(v); };
  if (NoteTextMin) {
    MemoID201->setText(NoteText(*NoteTextMin, *FirstMin));
    MemoID202->setText(NoteText(*NoteTextMax, *FirstMax));
  } else if (FirstMin) {
    MemoID201->setText(number(*FirstMin));
    if (FirstMax) MemoID202->setText(number(*FirstMax));
  }
  if (ValueMin) {
    MemoID203->setText(number(*ValueMin));
    MemoID204->setText(number(*ValueMax));
  } else if (WheelMin) {
    MemoID203->setText(number(*WheelMin));
    MemoID204->setText(number(*WheelMax));
    value = true;
  }
  if (duration) {
    MemoID205->setText(number(r.NoteDurMin));
    MemoID206->setText(number(r.NoteDurMax));
  }
  Range->setVisible(range);
  MemoID201->setVisible(range);
  MemoID202->setVisible(range && second);
  Value->setVisible(value);
  MemoID203->setVisible(value);
  MemoID204->setVisible(value);
  Duration->setVisible(duration);
  MemoID205->setVisible(duration);
  MemoID206->setVisible(duration);

  OKButton = new QPushButton("OK", this);
  CancelButton = new QPushButton("Cancel", this);
  HelpButton = new QPushButton("&Help", this);
  int x = 160;
  // Steps of 82 put the buttons at 160, 242 and 324; the last ends at 399, inside the fixed width
  // of 410.
  for (auto [b, tag] : {std::pair{OKButton, 1}, std::pair{CancelButton, 2}, std::pair{HelpButton, 3}}) {
    b->setGeometry(x, 66, 75, 25);
    SetTag(b, tag);
    x += 82;
  }
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &TSearchRepFilter::accept);
  connect(CancelButton, &QPushButton::clicked, this, &TSearchRepFilter::reject);
  TranslateOKCancelHelp(this);
}

bool TSearchRepFilter::ReadFields() {
  // The pointers address DlgRec: it is read in place and put back as it was
  // when a field is bad.
  const FilterRec saved = DlgRec;
  // Reads through a 32-bit variable and stores only after success; the limits 0 to 127 mean that
  // narrowing loses nothing.
  auto byte = [&](int tag, uint8_t* field) {
    int32_t v = *field;
    if (!ReadFilterNumber(this, tag, 0, 127, v)) return false;
    *field = static_cast<uint8_t>(v);
    return true;
  };
  auto word = [&](int tag, uint16_t& field) {
    int32_t v = field;
    if (!ReadFilterNumber(this, tag, 0, 65535, v)) return false;
    field = static_cast<uint16_t>(v);
    return true;
  };
  bool ok = true;
  // The && chains and the ok tests stop at the first bad entry, so later ones are not read and the
  // user deals with one at a time.
  if (NoteTextMin)
    ok = ReadFilterNote(this, 201, *FirstMin, *NoteTextMin) && ReadFilterNote(this, 202, *FirstMax, *NoteTextMax);
  else if (FirstMin)
    ok = byte(201, FirstMin) && (!FirstMax || byte(202, FirstMax));
  if (ok && ValueMin) ok = byte(203, ValueMin) && byte(204, ValueMax);
  if (ok && WheelMin)
    ok = ReadFilterNumber(this, 203, -8192, 8191, *WheelMin) && ReadFilterNumber(this, 204, -8192, 8191, *WheelMax);
  // Only notes have a duration, and FirstMin pointing at NoteMin is what marks the note kind here.
  if (ok && FirstMin == &DlgRec.NoteMin) ok = word(205, DlgRec.NoteDurMin) && word(206, DlgRec.NoteDurMax);
  if (!ok) {
    // Assigning into the same object keeps the field pointers valid for the next try.
    DlgRec = saved;
    return false;
  }
  // One controller is searched for or written: its range is that number.
  if (FirstMin == &DlgRec.ControlMin) DlgRec.ControlMax = DlgRec.ControlMin;
  return true;
}

void TSearchRepFilter::accept() {
  if (ReadFields()) TVXForm::accept();
}

bool RunSearchRepFilterDialog(FilterRec& filter, const std::string& caption) {
  FilterVars.SearchRepFilterTarget = &filter;
  TSearchRepFilter dlg(nullptr, filter, caption);
  if (RunModal(&dlg) != QDialog::Accepted) return false;
  filter = dlg.DlgRec;
  return true;
}

}  // namespace vx
