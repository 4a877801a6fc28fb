/*
 * Builds the option dialogs of the range transforms and moves their values between widgets and
 * stored settings. A constructor adds its controls through the base form's helpers, which share
 * the running row position y_, and then calls FinishLayout; the tags given to number boxes are how
 * ReadNumber finds them again. An accept override returns early when an entry is refused, which
 * leaves the dialog open, and calls TTransformForm::accept last. The channel table edits an array
 * handed to it instead of TransformOpts, and EditChannelTable supplies a copy for that. The length
 * dialog adds four boxes that recalculate one another, and the guitar dialog records in two flags
 * which OK button was used.
 */
#include "editing/ui/transform_dialogs.h"
#include "editing/time_stretch.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/select_all_on_enter.h"
#include "editing/guitar_tools.h"
#include "editing/length_fill_overlap.h"
#include "core/ui/vx_form.h"
#include "editing/transform_options.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

QString Num(int32_t v) { return QString::number(v); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The range message of the number boxes for an entry they cannot hold.
void RangeMessage(int32_t lo, const std::string& hi) {
  // The sentence is assembled from catalogue fragments placed around the two limits. The upper
  // limit arrives as text, so it is shown exactly as the caller wrote it.
  ErrorMessageBox(PS(32) + " " + PS(33) + " " + std::to_string(lo) + " " + PS(34) + " " + hi + ".");
}

// A designed caption, or its message's text under a language module.
std::string Designed(int id, const char* english) { return DesignedText(id, english).toStdString(); }

// A null widget is skipped, so the result of a lookup by tag or name can be passed straight in.
void Hint(QWidget* w, int id) {
  if (w) w->setToolTip(Q(PSHint(id)));
}

}  // namespace

// ---------------------------------------------------------------- Quantize

TQUANTIZE::TQUANTIZE(QWidget* owner) : TTransformForm(owner, "QUANTIZE", "Quantize", 49187) {
  // The box's tag 101 is the number accept hands to ReadNumber, so the two must change together.
  // The label carries its own negative tag, -1.
  MemoID101 = AddNumber("Percentage", Designed(72, "&Percentage:"), -1, "MemoID101", 101,
                        Num(TransformOpts.QuantizePercentage));
  StartTimes = AddCheck("StartTimes", Designed(194, "&Start Times"), 102, TransformOpts.QuantizeStartTimes);
  Durations = AddCheck("Durations", Designed(195, "&Durations"), 103, TransformOpts.QuantizeDurations);
  ComboBoxID104 = AddCombo("Resolution", Designed(425, "&Resolution:"), -2, "ComboBoxID104", 104);
  // The entries are the consecutive messages 308 to 317. The list index itself is what gets stored
  // as the resolution, so reordering the entries would change the meaning of kept options.
  for (int i = 0; i < 10; ++i) ListAddPChar(ComboBoxID104, PS(308 + i).c_str());
  // A stored resolution of 10 or more has no entry here. It becomes index -1, an empty selection,
  // which accept refuses until the user picks one.
  ComboBoxID104->setCurrentIndex(TransformOpts.QuantizeResolution < 10 ? TransformOpts.QuantizeResolution : -1);
  UseDataFilter = AddCheck("UseDataFilter", Designed(73, "&Use Data Filter"), 105, TransformOpts.QuantizeUseDataFilter);
  FinishLayout();
}

// The percentage is stored as soon as it passes its own check, so it is kept even if the range or
// the resolution then holds the dialog open. The check boxes and the resolution are stored only
// once everything has passed.
void TQUANTIZE::accept() {
  int32_t percentage = TransformOpts.QuantizePercentage;
  if (!ReadNumber(101, 1, 100, percentage)) return;
  TransformOpts.QuantizePercentage = static_cast<int8_t>(percentage);
  if (!ReadRange()) return;
  // A list without a selection has no grid.
  if (ComboBoxID104->currentIndex() < 0) {
    // The limits named are those of the list index, 0 to 9 for the ten entries, so they must
    // follow any change to the list.
    RangeMessage(0, "9");
    ComboBoxID104->setFocus();
    return;
  }
  TransformOpts.QuantizeStartTimes = StartTimes->isChecked();
  TransformOpts.QuantizeDurations = Durations->isChecked();
  TransformOpts.QuantizeResolution = static_cast<uint16_t>(ComboBoxID104->currentIndex());
  TransformOpts.QuantizeUseDataFilter = UseDataFilter->isChecked();
  TTransformForm::accept();
}

// ---------------------------------------------------------- Pitch Transpose

TTRANSPOSE::TTRANSPOSE(QWidget* owner) : TTransformForm(owner, "TRANSPOSE", "Pitch Transpose", 49189) {
  MemoID101 = AddNumber("Value", "&Value:", -1, "MemoID101", 101, Num(TransformOpts.TransposeValue));
  UseDataFilter = AddCheck("UseDataFilter", "&Use Data Filter", 102, TransformOpts.TransposeUseDataFilter);
  Hint(MemoID101, 5014);
  Hint(UseDataFilter, 5015);
  // Each pair joins a control's tag to a message number: 102 is the data filter box, and 73 is the
  // same message TQUANTIZE uses for its own filter box. The controls must already exist when this
  // runs.
  Translate(871, {{-1, 262}, {102, 73}});
  FinishLayout();
}

// The range check has to come before the cast: -127 to 127 fits the signed 8-bit option, while an
// unchecked 200 would turn into -56.
void TTRANSPOSE::accept() {
  int32_t value = TransformOpts.TransposeValue;
  if (!ReadNumber(101, -127, 127, value)) return;
  TransformOpts.TransposeValue = static_cast<int8_t>(value);
  if (!ReadRange()) return;
  TransformOpts.TransposeUseDataFilter = UseDataFilter->isChecked();
  TTransformForm::accept();
}

// -------------------------------------------------------- Change Velocities

TCHANGEVEL::TCHANGEVEL(QWidget* owner) : TTransformForm(owner, "CHANGEVEL", "Change Velocities", 49254) {
  MemoID101 = AddNumber("Percentage", "&Percentage:", -1, "MemoID101", 101, Num(TransformOpts.ChangeVelPercentage));
  FilterData = AddCheck("FilterData", "F&ilter Data", 102, TransformOpts.ChangeVelUseDataFilter);
  // This box has tag 0, so the tag list below cannot single it out. It is translated through the
  // second list, which goes by object name.
  NormalizeCheckbox = AddCheck("NormalizeCheckbox", PS(3958), 0, TransformOpts.ChangeVelNormalize);
  Hint(MemoID101, 4303);
  Hint(FilterData, 4304);
  Hint(NormalizeCheckbox, 4305);
  Translate(119, {{-1, 72}, {102, 73}}, {{"NormalizeCheckbox", 3958}});
  FinishLayout();
}

// The upper limit of 200 fits only because this option is cast to an unsigned byte; a signed one
// ends at 127.
void TCHANGEVEL::accept() {
  int32_t value = TransformOpts.ChangeVelPercentage;
  if (!ReadNumber(101, 1, 200, value)) return;
  TransformOpts.ChangeVelPercentage = static_cast<uint8_t>(value);
  if (!ReadRange()) return;
  TransformOpts.ChangeVelUseDataFilter = FilterData->isChecked();
  TransformOpts.ChangeVelNormalize = NormalizeCheckbox->isChecked();
  TTransformForm::accept();
}

// ------------------------------------------------------- Velocity Dynamics

TVELDYNAMICS::TVELDYNAMICS(QWidget* owner) : TTransformForm(owner, "VELDYNAMICS", "Velocity Dynamics", 49255) {
  MemoID101 = AddNumber("Percentage", "&Percentage:", -1, "MemoID101", 101, Num(TransformOpts.VelDynamicsPercentage));
  UseDataFilter = AddCheck("UseDataFilter", "&Use Data Filter", 102, TransformOpts.VelDynamicsUseDataFilter);
  Hint(MemoID101, 5026);
  Hint(UseDataFilter, 5027);
  Translate(872, {{-1, 72}, {102, 73}});
  FinishLayout();
}

// Zero is a valid entry here, unlike in TCHANGEVEL, where the lowest percentage is 1.
void TVELDYNAMICS::accept() {
  int32_t value = TransformOpts.VelDynamicsPercentage;
  if (!ReadNumber(101, 0, 200, value)) return;
  TransformOpts.VelDynamicsPercentage = static_cast<uint8_t>(value);
  if (!ReadRange()) return;
  TransformOpts.VelDynamicsUseDataFilter = UseDataFilter->isChecked();
  TTransformForm::accept();
}

// ---------------------------------------------------------------- Randomize

TRANDOMIZE::TRANDOMIZE(QWidget* owner) : TTransformForm(owner, "RANDOMIZE", "Randomize", 49285) {
  MemoID101 = AddNumber("MinStartTimeOffset", "&Min Start Time Offset:", -1, "MemoID101", 101,
                        Num(TransformOpts.RandomizeMinOffset));
  MemoID102 = AddNumber("MaxStartTimeOffset", "Ma&x Start Time Offset:", -2, "MemoID102", 102,
                        Num(TransformOpts.RandomizeMaxOffset));
  MemoID103 = AddNumber("VelPercent", "&Vel Percentage:", -3, "MemoID103", 103, Num(TransformOpts.RandomizeVelPercentage));
  MemoID104 = AddNumber("DurPercent", "&Dur Percentage:", -4, "MemoID104", 104, Num(TransformOpts.RandomizeDurPercentage));
  ComboBox1 = AddCombo("Units", "", 0, "ComboBox1", 0);
  ListAddPChar(ComboBox1, PS(1758).c_str());
  ListAddPChar(ComboBox1, PS(1759).c_str());
  // Entry 0 stands for ticks and entry 1 for the other unit; accept relies on this same order.
  ComboBox1->setCurrentIndex(TransformOpts.RandomizeInTicks ? 0 : 1);
  UseDataFilter = AddCheck("UseDataFilter", "&Use Data Filter", 105, TransformOpts.RandomizeUseDataFilter);
  // The units list takes hint 4818 from the middle of the run, so the numbers skip it: tags 101
  // and 102 get 4816 and 4817, tags 103 and 104 get 4819 and 4820.
  for (int i = 0; i < 4; ++i) Hint(FindComponentByTag(this, 101 + i), 4816 + (i < 2 ? i : i + 1));
  Hint(ComboBox1, 4818);
  Translate(1118, {{-1, 1119}, {-2, 1120}, {-3, 1121}, {-4, 1122}, {105, 73}});
  FinishLayout();
}

// The two offset ranges meet at zero, -120 to 0 and 0 to 120, so the minimum can never exceed the
// maximum and no comparison is needed. Values are stored one by one as they pass, so an error in a
// later box leaves the earlier ones kept.
void TRANDOMIZE::accept() {
  int32_t lo = TransformOpts.RandomizeMinOffset, hi = TransformOpts.RandomizeMaxOffset;
  int32_t vel = TransformOpts.RandomizeVelPercentage, dur = TransformOpts.RandomizeDurPercentage;
  if (!ReadNumber(101, -120, 0, lo)) return;
  TransformOpts.RandomizeMinOffset = lo;
  if (!ReadNumber(102, 0, 120, hi)) return;
  TransformOpts.RandomizeMaxOffset = hi;
  if (!ReadNumber(103, 0, 100, vel)) return;
  TransformOpts.RandomizeVelPercentage = static_cast<uint8_t>(vel);
  if (!ReadNumber(104, 0, 100, dur)) return;
  TransformOpts.RandomizeDurPercentage = static_cast<uint8_t>(dur);
  if (!ReadRange()) return;
  // Anything but entry 1 counts as ticks, including an empty selection, whose index is -1.
  TransformOpts.RandomizeInTicks = ComboBox1->currentIndex() != 1;
  TransformOpts.RandomizeUseDataFilter = UseDataFilter->isChecked();
  TTransformForm::accept();
}

// ---------------------------------------------------------------- Rechannel

TRECHANNEL::TRECHANNEL(QWidget* owner) : TTransformForm(owner, "RECHANNEL", "Rechannel", 49248) {
  AddNumber("OldLowCh", "Old Low Channel:", -1, "MemoID101", 101, Num(TransformOpts.RechannelOldLow));
  AddNumber("OldHighCh", "Old High Channel:", -2, "MemoID102", 102, Num(TransformOpts.RechannelOldHigh));
  AddNumber("NewLowCh", "New Low Channel:", -3, "MemoID103", 103, Num(TransformOpts.RechannelNewLow));
  AddNumber("NewHighCh", "New High Channel:", -4, "MemoID104", 104, Num(TransformOpts.RechannelNewHigh));
  UseDataFilter = AddCheck("UseDataFilter", "&Use Data Filter", 105, TransformOpts.RechannelUseDataFilter);
  // Five tags are covered, 101 to 105, so the data filter box gets the last hint, 4842, along with
  // the four channel boxes.
  for (int i = 0; i < 5; ++i) Hint(FindComponentByTag(this, 101 + i), 4838 + i);
  Translate(256, {{-1, 257}, {-2, 258}, {-3, 259}, {-4, 260}, {105, 73}});
  FinishLayout();
}

void TRECHANNEL::accept() {
  // The order of this array matches tags 101 to 104, which lets one loop read all four boxes.
  // Nothing is stored until all four are within 1 to 16.
  int32_t v[4] = {TransformOpts.RechannelOldLow, TransformOpts.RechannelOldHigh, TransformOpts.RechannelNewLow, TransformOpts.RechannelNewHigh};
  for (int i = 0; i < 4; ++i)
    if (!ReadNumber(101 + i, 1, 16, v[i])) return;
  TransformOpts.RechannelOldLow = v[0];
  TransformOpts.RechannelOldHigh = v[1];
  TransformOpts.RechannelNewLow = v[2];
  TransformOpts.RechannelNewHigh = v[3];
  // A range may hold a single channel, since equal ends pass. Old channels 5 to 3 are refused, and
  // the focus goes to the low box of that pair.
  if (v[1] < v[0]) {
    ErrorMessageBox(PS(331));
    FindComponentByTag(this, 101)->setFocus();
    return;
  }
  // The new channels follow the same rule, with the focus going to tag 103, the low box of the
  // second pair.
  if (v[3] < v[2]) {
    ErrorMessageBox(PS(331));
    FindComponentByTag(this, 103)->setFocus();
    return;
  }
  if (!ReadRange()) return;
  TransformOpts.RechannelUseDataFilter = UseDataFilter->isChecked();
  TTransformForm::accept();
}

// ------------------------------------------------------------ Channel Table

TCHANNELTABLE::TCHANNELTABLE(QWidget* owner, uint8_t* table, int helpContext)
    : TTransformForm(owner, "CHANNELTABLE", "Channel Table", helpContext), table_(table) {
  // Two columns, channels 1-8 and 9-16, each headed "Track" over its track numbers.
  constexpr int kLabelW = 80, kColumnW = 170, kRows = 8;
  // The headers use tags -1 and -18, which leaves -2 to -17 free for the sixteen channel labels.
  QLabel* headers[2] = {AddLabel("Track", "Track", -1), AddLabel("Track1", "Track", -18)};
  y_ += 20;
  const int top = y_;
  // Channel c uses table entry c - 1, label tag -1 - c and box tag 100 + c. Channel 9, for
  // example, shows table[8] in the box tagged 109, beside the label tagged -10.
  for (int c = 1; c <= 16; ++c) {
    const std::string label = "Channel " + std::to_string(c) + ":";
    const std::string labelName = "Channel" + std::to_string(c);
    const std::string editName = "EditID" + std::to_string(100 + c);
    // Channel 9 starts the second column, so the row position returns to the height of channel 1.
    // Both columns have eight rows, so y_ ends below the two of them.
    if (c == kRows + 1) y_ = top;
    QLineEdit* e = AddNumber(labelName.c_str(), label, -1 - c, editName.c_str(), 100 + c, Num(table[c - 1]));
    auto* l = qobject_cast<QLabel*>(FindComponentByTag(this, -1 - c));
    // AddNumber has placed label and box at its usual position; only their horizontal places
    // change here. Labels start at 12 or 182 and boxes at 100 or 270.
    const int x = 12 + (c > kRows ? kColumnW : 0);
    l->setGeometry(x, l->y(), kLabelW, l->height());
    e->move(x + kLabelW + 8, e->y());
  }
  for (int i = 0; i < 2; ++i) {
    // The same sums put the headers at 100 and 270, directly above the boxes of their columns.
    headers[i]->setGeometry(12 + i * kColumnW + kLabelW + 8, headers[i]->y(), 80, headers[i]->height());
    Hint(headers[i], 4313);
  }
  Translate(91, {{-1, 74}, {-18, 74}, {-2, 75}, {-3, 76}, {-4, 77}, {-5, 78}, {-6, 79}, {-7, 80}, {-8, 81}, {-9, 82},
                 {-10, 83}, {-11, 84}, {-12, 85}, {-13, 86}, {-14, 87}, {-15, 88}, {-16, 89}, {-17, 90}});
  FinishLayout(false);
  // The layout must be finished first, because its width is compared here. The dialog is at least
  // 352 wide, room for both columns and the left margin.
  setFixedSize(std::max(width(), 12 + 2 * kColumnW), height());
}

// Entries are written to the table as they pass, so a bad track number for channel 5 leaves
// channels 1 to 4 already changed. The caller's table is protected by the copy in
// EditChannelTable. Track numbers run from 1 to 48.
void TCHANNELTABLE::accept() {
  for (int c = 1; c <= 16; ++c) {
    int32_t v = table_[c - 1];
    if (!ReadNumber(100 + c, 1, 48, v)) return;
    table_[c - 1] = static_cast<uint8_t>(v);
  }
  TTransformForm::accept();
}

// The table must hold sixteen entries. The dialog works on a local copy, and the caller's table is
// overwritten only after OK; on any other result it stays as it was and the function returns
// false.
bool EditChannelTable(uint8_t* table, int helpContext) {
  uint8_t copy[16];
  std::copy(table, table + 16, copy);
  TCHANNELTABLE d(MainFormWidget(), copy, helpContext);
  if (RunModal(&d) != QDialog::Accepted) return false;
  std::copy(copy, copy + 16, table);
  return true;
}

// ---------------------------------------------------------- Extract Channels

TEXTRACT::TEXTRACT(QWidget* owner) : TTransformForm(owner, "EXTRACT", "Extract Channels to Tracks", 49250) {
  UseDataFilter = AddCheck("UseDataFilter", "&Use Data Filter", 105, TransformOpts.ExtractUseDataFilter);
  UseChannelTable = AddCheck("UseChannelTable", "Use &Channel Table", 106, TransformOpts.ExtractUseChannelTable);
  Hint(UseDataFilter, 4435);
  Hint(UseChannelTable, 4436);
  Translate(142, {{106, 143}, {105, 73}});
  FinishLayout();
}

// Both options are stored only after the range has been accepted, so a refused range changes
// neither of them.
void TEXTRACT::accept() {
  const bool filter = UseDataFilter->isChecked();
  const bool table = UseChannelTable->isChecked();
  if (!ReadRange()) return;
  TransformOpts.ExtractUseDataFilter = filter;
  TransformOpts.ExtractUseChannelTable = table;
  TTransformForm::accept();
}

// ------------------------------------------------------------------ Length

TSpinEdit TStretchBoxesForm::MakeSpin(const char* labelName, const std::string& caption, const char* name) {
  TSpinEdit s;
  // Label and box both get tag 0, so these boxes are read through their TSpinEdit rather than by
  // ReadNumber. The box starts empty and is filled later by SetValue.
  s.Edit = AddNumber(labelName, caption, 0, name, 0, QString());
  // The filter lets eventFilter see when this box loses the focus, which is when a typed value is
  // passed on to the other boxes.
  s.Edit->installEventFilter(this);
  // The lambda holds the local s by reference, so it may be called only before this function
  // returns. It also needs s.Edit to be placed already, because the arrows are positioned from it.
  auto step = [this, &s](Qt::ArrowType arrow, int dy) {
    auto* b = new QToolButton(RowParent());
    b->setArrowType(arrow);
    // The arrow shares the box's parent, so both use the same coordinates. The two arrows are 10
    // high and start at 0 and 11, one above the other beside the box.
    b->setGeometry(s.Edit->x() + s.Edit->width() + 2, s.Edit->y() + dy, 16, 10);
    b->setAutoRepeat(true);
    return b;
  };
  s.Up = step(Qt::UpArrow, 0);
  s.Down = step(Qt::DownArrow, 11);
  return s;
}

// The boxes must be created before the arrows are connected, since MakeSpin returns the buttons
// used here. The last argument of Step selects the basis for recalculating the other boxes, and
// both tempo boxes pass 3.
void TStretchBoxesForm::AddStretchBoxes() {
  LengthSpinEdit = MakeSpin("Label5", "New Length Percentage", "LengthSpinEdit");
  SpeedSpinEdit = MakeSpin("Label9", "New Speed Percentage", "SpeedSpinEdit");
  OldTempoSpinEdit = MakeSpin("Label11", "Old Tempo:", "OldTempoSpinEdit");
  NewTempoSpinEdit = MakeSpin("Label13", "New Tempo:", "NewTempoSpinEdit");
  connect(LengthSpinEdit.Up, &QToolButton::clicked, this, [this] { Step(LengthSpinEdit, 1, 1); });
  connect(LengthSpinEdit.Down, &QToolButton::clicked, this, [this] { Step(LengthSpinEdit, -1, 1); });
  connect(SpeedSpinEdit.Up, &QToolButton::clicked, this, [this] { Step(SpeedSpinEdit, 1, 0); });
  connect(SpeedSpinEdit.Down, &QToolButton::clicked, this, [this] { Step(SpeedSpinEdit, -1, 0); });
  connect(OldTempoSpinEdit.Up, &QToolButton::clicked, this, [this] { Step(OldTempoSpinEdit, 1, 3); });
  connect(OldTempoSpinEdit.Down, &QToolButton::clicked, this, [this] { Step(OldTempoSpinEdit, -1, 3); });
  connect(NewTempoSpinEdit.Up, &QToolButton::clicked, this, [this] { Step(NewTempoSpinEdit, 1, 3); });
  connect(NewTempoSpinEdit.Down, &QToolButton::clicked, this, [this] { Step(NewTempoSpinEdit, -1, 3); });
}

// Text that is not a number, an empty box included, reads as 0. Step and RelateStretchValues
// therefore have to cope with zero.
double TStretchBoxesForm::Value(const TSpinEdit& s) const {
  bool ok = false;
  const double v = s.Edit->text().trimmed().toDouble(&ok);
  return ok ? v : 0.0;
}

void TStretchBoxesForm::SetValue(const TSpinEdit& s, double v) { s.Edit->setText(Q(FormatSpinNumber(v))); }

// A step that would reach zero or below leaves the box alone: 1 stepped down stays 1. An empty box
// reads as 0, so its up arrow gives 1. A basedOn of 0 changes this box only.
void TStretchBoxesForm::Step(const TSpinEdit& s, int direction, int basedOn) {
  const double v = Value(s) + direction;
  if (v > 0) SetValue(s, v);
  if (basedOn) UpdateRelatedValues(basedOn);
}

// The flag stops a nested call, should writing one box lead back here while the others are still
// being written. When RelateStretchValues returns false, no box is touched.
void TStretchBoxesForm::UpdateRelatedValues(int basedOn) {
  if (updating_) return;
  updating_ = true;
  TStretchValues v{Value(LengthSpinEdit), Value(SpeedSpinEdit), Value(OldTempoSpinEdit), Value(NewTempoSpinEdit)};
  if (RelateStretchValues(v, basedOn)) {
    // The box that serves as the basis is not rewritten, so the user's own text stays in it. The
    // old tempo is never written here: it is an input in all three cases.
    if (basedOn != 1) SetValue(LengthSpinEdit, v.Length);
    if (basedOn != 2) SetValue(SpeedSpinEdit, v.Speed);
    if (basedOn != 3) SetValue(NewTempoSpinEdit, v.NewTempo);
  }
  updating_ = false;
}

// Leaving the old tempo counts as basis 1: the length is held and the speed and new tempo are
// worked out again. Zero means the box is not one of the four, and then nothing is recalculated. A
// derived form can override this choice.
int TStretchBoxesForm::BasisOnLeaving(const QLineEdit* edit) const {
  if (edit == LengthSpinEdit.Edit || edit == OldTempoSpinEdit.Edit) return 1;
  if (edit == SpeedSpinEdit.Edit) return 2;
  if (edit == NewTempoSpinEdit.Edit) return 3;
  return 0;
}

// The boxes are compared by pointer, and only a loss of focus is acted on. The event then goes on
// to the base form's filter, so its own handling still takes place.
bool TStretchBoxesForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    for (const TSpinEdit* s : {&LengthSpinEdit, &SpeedSpinEdit, &OldTempoSpinEdit, &NewTempoSpinEdit}) {
      if (watched != s->Edit) continue;
      const int basis = BasisOnLeaving(s->Edit);
      // A derived box shows its number as it will be used.
      if (basis > 1 && s->Edit != OldTempoSpinEdit.Edit) SetValue(*s, Value(*s));
      if (basis) UpdateRelatedValues(basis);
    }
  }
  return TTransformForm::eventFilter(watched, event);
}

// Pressing Enter can accept the dialog while a box still has the focus, before eventFilter has
// seen it leave. The focused box is therefore applied first, and only then are all four checked,
// so the check covers the recalculated numbers too.
bool TStretchBoxesForm::CommitStretchBoxes() {
  // Whatever box was being edited counts.
  if (auto* f = qobject_cast<QLineEdit*>(focusWidget()))
    if (const int basis = BasisOnLeaving(f)) UpdateRelatedValues(basis);
  // A zero length, speed or tempo has no meaning (and would divide by zero).
  for (const TSpinEdit* s : {&LengthSpinEdit, &SpeedSpinEdit, &OldTempoSpinEdit, &NewTempoSpinEdit}) {
    int32_t err = 0;
    // Only the error code matters here; callers read the numbers afterwards through Value.
    GetEditReal(s->Edit, err, 0.001, 100000, 0);
    if (err != 0) return false;
  }
  return true;
}

TLENGTH::TLENGTH(QWidget* owner) : TStretchBoxesForm(owner, "LENGTH", "Length", 49191) {
  StartTimes = AddCheck("StartTimes", "&Start Times", 102, TransformOpts.LengthStartTimes);
  Durations = AddCheck("Durations", "&Durations", 103, TransformOpts.LengthDurations);
  UseDataFilter = AddCheck("UseDataFilter", "&Use Data Filter", 104, TransformOpts.LengthUseDataFilter);
  // The group has to be open while the stretch boxes are added, because their arrows are created
  // on the current row parent.
  BeginGroup("GroupBox2", "", 0);
  AddStretchBoxes();
  EndGroup();
  for (int i = 0; i < 3; ++i) Hint(FindComponentByTag(this, 102 + i), 4553 + i);
  const TSpinEdit* spins[] = {&LengthSpinEdit, &SpeedSpinEdit, &OldTempoSpinEdit, &NewTempoSpinEdit};
  const char* labels[] = {"Label5", "Label9", "Label11", "Label13"};
  for (int i = 0; i < 4; ++i) {
    // Each spin edit shares its label's hint.
    Hint(spins[i]->Edit, 4549 + i);
    Hint(FindComponentByName(this, labels[i]), 4549 + i);
  }
  Translate(193, {{102, 194}, {103, 195}, {104, 73}},
            {{"Label5", 4549}, {"Label9", 4550}, {"Label11", 4551}, {"Label13", 4552}});
  SetValue(LengthSpinEdit, TransformOpts.LengthPercentage);
  // The old tempo starts at the song's tempo, or at 120 when there is no tempo entry.
  SetValue(OldTempoSpinEdit, Song.TempoVars ? Song.TempoVars->BPM : 120.0);
  // The length and old tempo must be filled in before this call, which works out the speed and new
  // tempo from them.
  UpdateRelatedValues(1);
  FinishLayout();
}

// The boxes are committed before the length is read, since an edit to the speed or a tempo still
// in progress can change the length. The length is stored before the range check and so is kept
// even when the range is refused.
void TLENGTH::accept() {
  if (!CommitStretchBoxes()) return;
  TransformOpts.LengthPercentage = Value(LengthSpinEdit);
  if (!ReadRange()) return;
  TransformOpts.LengthStartTimes = StartTimes->isChecked();
  TransformOpts.LengthDurations = Durations->isChecked();
  TransformOpts.LengthUseDataFilter = UseDataFilter->isChecked();
  TTransformForm::accept();
}

// -------------------------------------------------------------------- Fill

TFILL::TFILL(QWidget* owner) : TTransformForm(owner, "FILL", "Fill", 49190) {
  BeginGroup("FillType", "Fill Type", -1);
  Controller = AddRadio("Controller", "&Controller", 101, TransformOpts.FillType == 0);
  PitchBend = AddRadio("PitchBend", "&Pitch Bend", 102, TransformOpts.FillType == 1);
  ChannelAftertouch = AddRadio("ChannelAftertouch", "Channel &Aftertouch", 103, TransformOpts.FillType == 2);
  EndGroup();
  MemoID104 = AddNumber("StartValue", "&Start Value:", -2, "MemoID104", 104, Num(TransformOpts.FillStartValue));
  MemoID105 = AddNumber("EndValue", "&End Value:", -3, "MemoID105", 105, Num(TransformOpts.FillEndValue));
  MemoID106 = AddNumber("MIDIChannel", "&MIDI Channel:", -4, "MemoID106", 106, Num(TransformOpts.FillChannel));
  Hint(MemoID104, 4459);
  Hint(MemoID105, 4460);
  Hint(MemoID106, 4461);
  // The fill type is stored at the click rather than on OK. accept reads it from the options to
  // choose the limits for the start and end values.
  connect(Controller, &QRadioButton::clicked, this, [] { TransformOpts.FillType = 0; });
  connect(PitchBend, &QRadioButton::clicked, this, [] { TransformOpts.FillType = 1; });
  connect(ChannelAftertouch, &QRadioButton::clicked, this, [] { TransformOpts.FillType = 2; });
  Translate(144, {{-1, 145}, {-2, 147}, {-3, 148}, {-4, 115}, {101, 146}, {102, 141}, {103, 140}});
  FinishLayout();
}

void TFILL::accept() {
  if (!ReadRange()) return;
  // Pitch bend takes the signed 14-bit range -8192 to 8191, the other two types 0 to 127. A start
  // value of 200 therefore passes for pitch bend but is refused for a controller, even if it was
  // entered before the type was switched.
  const bool bend = TransformOpts.FillType == 1;
  int32_t start = TransformOpts.FillStartValue, end = TransformOpts.FillEndValue, channel = TransformOpts.FillChannel;
  if (!ReadNumber(104, bend ? -8192 : 0, bend ? 8191 : 127, start)) return;
  TransformOpts.FillStartValue = start;
  if (!ReadNumber(105, bend ? -8192 : 0, bend ? 8191 : 127, end)) return;
  TransformOpts.FillEndValue = end;
  if (!ReadNumber(106, 1, 16, channel)) return;
  TransformOpts.FillChannel = static_cast<uint8_t>(channel);
  TTransformForm::accept();
}

// ---------------------------------------------------------------- Overlap

TOVERLAP::TOVERLAP(QWidget* owner) : TTransformForm(owner, "OVERLAP", "Eliminate Note Overlap", 49249) {
  SameNoteNumber = AddCheck("SameNoteNumber", "Same &Note Number", 101, TransformOpts.OverlapSameNote);
  SameMIDIChannel = AddCheck("SameMIDIChannel", "Same &MIDI Channel", 102, TransformOpts.OverlapSameChannel);
  MemoID103 = AddNumber("Tickstoavoidoverlapby", "&Ticks to avoid overlap by:", -1, "MemoID103", 103,
                        Num(TransformOpts.OverlapTicks));
  FilterData = AddCheck("FilterData", "F&ilter Data", 105, TransformOpts.OverlapUseDataFilter);
  // With tag 0 this box cannot be told apart by tag, so its caption is translated by object name
  // below.
  DuplicateCheckBox = AddCheck("DuplicateCheckBox", "&Remove Duplicate Notes", 0, TransformOpts.OverlapRemoveDuplicates);
  Hint(SameNoteNumber, 4704);
  Hint(SameMIDIChannel, 4705);
  Hint(MemoID103, 4706);
  Hint(FilterData, 4707);
  Hint(DuplicateCheckBox, 4708);
  Translate(228, {{101, 229}, {102, 230}, {-1, 231}, {105, 73}}, {{"DuplicateCheckBox", 1760}});
  FinishLayout();
}

// The tick count is checked and stored ahead of the range; the four check boxes are stored only
// after both have passed.
void TOVERLAP::accept() {
  int32_t ticks = TransformOpts.OverlapTicks;
  if (!ReadNumber(103, 1, 15, ticks)) return;
  TransformOpts.OverlapTicks = static_cast<uint8_t>(ticks);
  if (!ReadRange()) return;
  TransformOpts.OverlapSameNote = SameNoteNumber->isChecked();
  TransformOpts.OverlapSameChannel = SameMIDIChannel->isChecked();
  TransformOpts.OverlapUseDataFilter = FilterData->isChecked();
  TransformOpts.OverlapRemoveDuplicates = DuplicateCheckBox->isChecked();
  TTransformForm::accept();
}

// ------------------------------------------------------ Split piano hands

TSPLITPIANOHANDS::TSPLITPIANOHANDS(QWidget* owner)
    : TTransformForm(owner, "SPLITPIANOHANDS", "Split Piano Track into LH/RH", 49286) {
  // These tags belong to controls that this constructor does not add itself.
  for (int tag : {204, 210}) Hint(FindComponentByTag(this, tag), 4869);
  Translate(1206, {});
  y_ = 4;
  FinishLayout();
}

// This dialog has no options of its own, so the range is all there is to read.
void TSPLITPIANOHANDS::accept() {
  if (!ReadRange()) return;
  TTransformForm::accept();
}

// ------------------------------------------------------ MIDI guitar cleanup

TMIDIGuitUtilsDlg::TMIDIGuitUtilsDlg(QWidget* owner)
    : TTransformForm(owner, "MIDIGuitUtilsDlg", "MIDI Guitar Cleanup", 49376) {
  // Message 2836 also carries the tool bar's hint after its first line.
  setWindowTitle(Q(Designed(2836, "MIDI Guitar Cleanup")).section(QLatin1Char('\n'), 0, 0));
  constexpr int kWide = 360, kDeGlitchLabelW = 200;
  // The settings are read once, so all fields start from the same set of values.
  const TGuitarCleanupSettings g = GuitarCleanupSettingsFromOptions();
  const std::string ms = Designed(2840, "MS");
  BeginGroup("GroupBox1", Designed(2837, "De-Glitch Settings"), 0);
  SpinEdit1 = AddNumber("Label1", Designed(2838, "Remove velocities less than :"), 0, "SpinEdit1", 0,
                        Num(g.GuitarMinVelocity));
  SpinEdit2 = AddNumber("Label2", Designed(2839, "Remove durations less than :"), 0, "SpinEdit2", 0,
                        Num(g.GuitarMinDurationMs));
  // "MS" after the duration field, on its row.
  auto* label3 = new QLabel(Q(ms), RowParent());
  label3->setObjectName(QStringLiteral("Label3"));
  label3->setGeometry(SpinEdit2->x() + SpinEdit2->width() + 6, SpinEdit2->y() + 3, 40, 18);
  CheckBox1 = AddCheck("CheckBox1", Designed(2841, "Remove ALL open string notes of any dur/vel"), 0,
                       g.GuitarRemoveOpenStrings);
  EndGroup();
  // The latency table: a row per string (name, channel, milliseconds moved
  // back, "MS") under the column labels String, Channel and Move Back.
  const int groupTop = y_;
  // groupTop holds the form position where this group starts. The rows below are children of the
  // group, so they subtract it from y_ to get positions inside the group, while y_ itself keeps
  // counting in form coordinates.
  BeginGroup("GroupBox2", Designed(2842, "Adjust Latency Settings"), 0);
  // The parent must be fetched while the group is open; the lambdas below create their widgets on
  // it directly.
  QWidget* group = RowParent();
  constexpr int kNameX = 8, kChannelX = 112, kBackX = 172, kMsX = 228, kRowHeight = 24;
  auto label = [&](const char* name, const std::string& text, int x, int y, int w) {
    auto* l = new QLabel(Q(text), group);
    l->setObjectName(QString::fromUtf8(name));
    l->setGeometry(x, y, w, 18);
    return l;
  };
  label("Label5", Designed(2844, "String"), kNameX, y_ - groupTop, 100);
  label("Label4", Designed(2843, "Channel"), kChannelX, y_ - groupTop, 58);
  label("Label12", Designed(2845, "Move Back"), kBackX, y_ - groupTop, 80);
  y_ += 20;
  const char* strings[] = {"E string-high", "B string", "G string", "D string", "A string", "E string-low"};
  // String i fills one row. The names run in parallel: for i = 0 they are Label6, SpinEdit3,
  // SpinEdit9 and Label13, and for i = 5 Label11, SpinEdit8, SpinEdit14 and Label18. The settings
  // arrays use the same order, from the high E string down to the low one.
  for (int i = 0; i < 6; ++i) {
    const int row = y_ - groupTop;
    const std::string name = "Label" + std::to_string(6 + i), msName = "Label" + std::to_string(13 + i);
    QLabel* l = label(name.c_str(), Designed(2846 + i, strings[i]), kNameX, row + 3, 100);
    auto edit = [&](const std::string& editName, int x, int32_t value) {
      auto* e = new QLineEdit(Num(value), group);
      e->setObjectName(QString::fromStdString(editName));
      e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      e->setGeometry(x, row, 50, 21);
      SelectAllOnEnter(e);
      return e;
    };
    ChannelEdits[i] = edit("SpinEdit" + std::to_string(3 + i), kChannelX, g.GuitarStringChannels[i]);
    LatencyEdits[i] = edit("SpinEdit" + std::to_string(9 + i), kBackX, g.GuitarStringLatencyMs[i]);
    // The buddy link lets a shortcut letter in the string's caption move the focus to its channel
    // box.
    l->setBuddy(ChannelEdits[i]);
    label(msName.c_str(), ms, kMsX, row + 3, 40);
    // These rows bypass the Add helpers, so the row position has to be advanced by hand; EndGroup
    // and the next group depend on it.
    y_ += kRowHeight;
  }
  EndGroup();
  // Wider than the other transforms, so that the de-glitch captions show whole.
  for (const char* name : {"GroupBox1", "GroupBox2"})
    if (auto* box = findChild<QGroupBox*>(QString::fromUtf8(name))) box->resize(kWide - 16, box->height());
  // With the labels widened to 200, the boxes move to 216 so that the captions do not run under
  // them.
  for (QLineEdit* e : {SpinEdit1, SpinEdit2}) {
    if (auto* l = e->parentWidget()->findChild<QLabel*>(e == SpinEdit1 ? "Label1" : "Label2"))
      l->resize(kDeGlitchLabelW, l->height());
    e->move(8 + kDeGlitchLabelW + 8, e->y());
  }
  // The unit label was placed from the box's earlier position, so it has to follow now that the
  // box has moved.
  label3->move(SpinEdit2->x() + SpinEdit2->width() + 6, label3->y());
  CheckBox1->resize(kWide - 40, CheckBox1->height());
  // The first two hints go to the velocity and duration boxes, the next six to the channel boxes
  // in string order, 4656 to 4661.
  for (int i = 0; i < 8; ++i) Hint(i < 2 ? (i ? SpinEdit2 : SpinEdit1) : ChannelEdits[i - 2], 4654 + std::min(i, 7));
  FinishLayout();
  // The three OK buttons above Cancel and Help.
  OK->setObjectName(QStringLiteral("Button1"));
  // OK, Cancel and Help are rearranged only after FinishLayout has run, since the new rows are
  // measured from the position OK has by then.
  OK->setText(Q(Designed(2856, "OK - De-Glitch and Adjust Latency")));
  Button1 = OK;
  Button2 = new QPushButton(Q(Designed(2857, "OK - De-Glitch Only")), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button3 = new QPushButton(Q(Designed(4084, "OK - Adjust Latency Only")), this);
  Button3->setObjectName(QStringLiteral("Button3"));
  const int y = OK->y();
  Button1->setGeometry(20, y, kWide - 40, 25);
  Button2->setGeometry(20, y + 30, kWide - 40, 25);
  Button3->setGeometry(20, y + 60, kWide - 40, 25);
  Cancel->move(20, y + 95);
  Help->move(105, y + 95);
  Cancel->setObjectName(QStringLiteral("CancelButton"));
  Help->setObjectName(QStringLiteral("HelpButton"));
  // This drops the connections OK already has to the dialog, so that a click runs only the handler
  // below and the flags are set before accept is called.
  disconnect(Button1, nullptr, this, nullptr);
  connect(Button1, &QPushButton::clicked, this, [this] {
    // All three handlers set both flags, so a choice left over from an earlier attempt that failed
    // its checks cannot survive. The flags tell the caller which parts to run; accept checks and
    // stores all the fields whichever button was used.
    DeGlitch = AdjustLatency = true;
    accept();
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    DeGlitch = true;
    AdjustLatency = false;
    accept();
  });
  connect(Button3, &QPushButton::clicked, this, [this] {
    DeGlitch = false;
    AdjustLatency = true;
    accept();
  });
  // The height leaves room for the button rows, which end with Cancel and Help at y + 95.
  setFixedSize(kWide, y + 130);
}

// The entries are gathered in a local copy of the settings and stored together at the end. An
// error in any box, even the last latency, leaves the kept guitar settings unchanged.
void TMIDIGuitUtilsDlg::accept() {
  if (!ReadRange()) return;
  int32_t err = 0;
  TGuitarCleanupSettings g = GuitarCleanupSettingsFromOptions();
  const int32_t vel = GetEditInt(SpinEdit1, 0, 127, err, g.GuitarMinVelocity);
  if (err) return;
  const int32_t ms = GetEditInt(SpinEdit2, 0, 10000, err, g.GuitarMinDurationMs);
  if (err) return;
  g.GuitarMinVelocity = static_cast<uint8_t>(vel);
  g.GuitarMinDurationMs = ms;
  // The limits keep the casts below from losing anything: channels of 1 to 16 fit a byte, and
  // latencies of 0 to 1000 fit 16 bits. Two strings may share a channel, as nothing here compares
  // them.
  for (int i = 0; i < 6; ++i) {
    const int32_t c = GetEditInt(ChannelEdits[i], 1, 16, err, g.GuitarStringChannels[i]);
    if (err) return;
    const int32_t l = GetEditInt(LatencyEdits[i], 0, 1000, err, g.GuitarStringLatencyMs[i]);
    if (err) return;
    g.GuitarStringChannels[i] = static_cast<uint8_t>(c);
    g.GuitarStringLatencyMs[i] = static_cast<uint16_t>(l);
  }
  g.GuitarRemoveOpenStrings = CheckBox1->isChecked();
  StoreGuitarCleanupSettings(g);
  TTransformForm::accept();
}

}  // namespace vx
