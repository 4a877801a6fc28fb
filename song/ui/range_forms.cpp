/*
 * Builds the forms for entering a time range, a single start time, or an event's time and
 * duration, as measure, beat and ticks or as SMPTE time. Fields are found by tag number, so a tag
 * must agree where a row is built, filled and read. The range buttons read the fields into
 * DialogFrom and DialogThru, change one of these ticks and let Refresh rewrite the fields from
 * them. Reading and converting measures depends on Song.MeterVars, which the chases move, so the
 * chase to the right place has to come before its values are used.
 */
#include "song/ui/range_forms.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cmath>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/select_all_on_enter.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/smpte_time.h"

namespace vx {

namespace {

// The latest time the event form accepts; stepping beyond it wraps to 0.
constexpr int32_t kMaxTick = 16777215;
constexpr int kRowHeight = 21;

// Designed places of one row of fields.
constexpr int kCaptionX = 0, kCaptionW = 36;
constexpr int kField1X = 40, kField1W = 47;
constexpr int kSep1X = 89, kSepW = 6;
constexpr int kField2X = 97, kField2W = 30;
constexpr int kSep2X = 129;
constexpr int kField3X = 137, kField3W = 39;
constexpr int kButtonsX = 210, kButtonW = 26;

struct TRow {
  QLabel* caption;
  QLineEdit* f1;
  QLabel* sep1;
  QLineEdit* f2;
  QLabel* sep2;
  QLineEdit* f3;
};

QLabel* MakeLabel(QWidget* parent, const QString& text, const char* name, int x, int y, int w) {
  auto* l = new QLabel(text, parent);
  if (name) l->setObjectName(QString::fromUtf8(name));
  // Centres the 13-pixel label in the 21-pixel row, with 4 pixels above and below.
  l->setGeometry(x, y + 4, w, 13);
  return l;
}

TRow BuildRow(QWidget* panel, int y, int captionTag, int tag1, int tag2, int tag3, const char* sep1,
              const char* sep2) {
  TRow r;
  r.caption = MakeLabel(panel, QString(), nullptr, kCaptionX, y, kCaptionW);
  SetTag(r.caption, captionTag);
  r.f1 = MakeTimeField(panel, tag1, kField1X, y, kField1W);
  r.sep1 = MakeLabel(panel, QStringLiteral(":"), sep1, kSep1X, y, kSepW);
  r.f2 = MakeTimeField(panel, tag2, kField2X, y, kField2W);
  r.sep2 = MakeLabel(panel, QStringLiteral(":"), sep2, kSep2X, y, kSepW);
  r.f3 = MakeTimeField(panel, tag3, kField3X, y, kField3W);
  // The buddy lets a shortcut key in the caption move the focus to the row's first field.
  r.caption->setBuddy(r.f1);
  return r;
}

// The separators carry no tag and are looked up by object name. The row must have been built
// before, since the callers use the pointers without a test.
TRow FindRow(QWidget* form, int captionTag, int tag1, int tag2, int tag3, const char* sep1,
             const char* sep2) {
  return TRow{qobject_cast<QLabel*>(FindComponentByTag(form, captionTag)),
              qobject_cast<QLineEdit*>(FindComponentByTag(form, tag1)),
              qobject_cast<QLabel*>(FindComponentByName(form, sep1)),
              qobject_cast<QLineEdit*>(FindComponentByTag(form, tag2)),
              qobject_cast<QLabel*>(FindComponentByName(form, sep2)),
              qobject_cast<QLineEdit*>(FindComponentByTag(form, tag3))};
}

// Turns a row into hours:minutes:seconds and adds the frames field after it.
void AdjustRowForSMPTE(TRow& row, int offset, int framesTag, QLabel*& sepLabel, QLineEdit*& frames,
                       const QLabel* sepSize) {
  QWidget* panel = row.f1->parentWidget();
  row.f1->resize(row.f2->width(), row.f1->height());
  for (QWidget* w : {static_cast<QWidget*>(row.sep1), static_cast<QWidget*>(row.f2),
                     static_cast<QWidget*>(row.f3), static_cast<QWidget*>(row.sep2)})
    w->move(w->x() - offset, w->y());
  // Placed only after the third field has moved, as its position is read here. With the designed
  // widths the offset is 17, the third field goes from 137 to 120, this colon to 164 and the
  // frames field to 171, ending at 201, short of the buttons at 210.
  sepLabel = new QLabel(QStringLiteral(":"), panel);
  sepLabel->setGeometry(row.f3->x() + row.f3->width() + 5, row.sep2->y(), sepSize->width(),
                        row.sep2->height());
  frames = MakeTimeField(panel, framesTag, sepLabel->x() + sepLabel->width() + 1, row.f2->y(),
                         row.f2->width());
  frames->resize(row.f2->width(), row.f2->height());
  frames->setMaxLength(2);
  SelectAllOnEnter(frames);
  // The frames field is created last, so without this the Tab key would reach it after the other
  // fields instead of after the seconds.
  QWidget::setTabOrder(row.f3, frames);
}

int32_t RangeTicksPerBeat() {
  // A beat is the meter's note value, not always a quarter: with 120 ticks per quarter, a
  // denominator of 8 gives 4 / 8 * 120 = 60.
  return static_cast<int32_t>(std::nearbyint(4.0 / Song.MeterVars->Denominator * Song.TempoVars->PPQ));
}

int32_t FramesPerSecond() { return SMPTERec->FrameRate > 0 ? SMPTERec->FrameRate : 30; }

// Reads measure, beat and ticks with messages; false at the first bad field.
bool ReadMBT(QWidget* form, int tag1, int tag2, int tag3, int32_t ticksMax, uint16_t& measure,
             uint8_t& beat, int32_t& ticks) {
  int32_t err = 0;
  const int32_t m = GetIntByTag(form, tag1, BarNumberOffset + 1, 65535, err, 1) - BarNumberOffset;
  if (err) return false;
  // With a negative BarNumberOffset the subtraction can pass the 16-bit range: an entry of 65535
  // with offset -1 gives 65536, which is held at 65535.
  measure = static_cast<uint16_t>(std::min(m, 65535));
  // Has to come before the beat and ticks are read, because their limits are taken from the meter
  // in force at this measure.
  ChaseMeterByMeasure(measure);
  const int32_t b = GetIntByTag(form, tag2, 1, Song.MeterVars->Numerator, err, 1);
  if (err) return false;
  beat = static_cast<uint8_t>(b);
  // A negative limit means one beat of the meter in force at that measure.
  const int32_t t = GetIntByTag(form, tag3, 0, ticksMax < 0 ? RangeTicksPerBeat() : ticksMax, err, 0);
  if (err) return false;
  ticks = t;
  return true;
}

// Reads hours, minutes, seconds and frames with messages; frames run up to
// the frame rate itself.
bool ReadSMPTE(QWidget* form, int tagH, int tagM, int tagS, int tagF, uint8_t& h, uint8_t& m,
               uint8_t& s, uint8_t& f) {
  int32_t err = 0;
  const int32_t hh = GetIntByTag(form, tagH, 0, 23, err, 0);
  if (err) return false;
  const int32_t mm = GetIntByTag(form, tagM, 0, 59, err, 0);
  if (err) return false;
  const int32_t ss = GetIntByTag(form, tagS, 0, 59, err, 0);
  if (err) return false;
  const int32_t ff = GetIntByTag(form, tagF, 0, FramesPerSecond(), err, 0);
  if (err) return false;
  // The results are written only after all four fields have passed, so a bad field leaves the
  // caller's values untouched.
  h = static_cast<uint8_t>(hh);
  m = static_cast<uint8_t>(mm);
  s = static_cast<uint8_t>(ss);
  f = static_cast<uint8_t>(ff);
  return true;
}

// The last tick of the bar that holds tick.
int32_t LastTickOfBar(int32_t tick, uint16_t& measure, uint8_t& beat, int32_t& ticks) {
  ChaseMeterToTick(tick);
  uint8_t b = 0;
  int32_t t = 0;
  TickToMBT(tick, measure, b, t);
  // The bar's last beat and last tick: in 4/4 with 120 ticks per beat that is beat 4, tick 119, so
  // any tick from 480 to 959 gives 959. The position also goes back to the caller through the
  // references.
  beat = Song.MeterVars->Numerator;
  ticks = Song.MeterVars->TicksperBeat - 1;
  int32_t result = 0;
  MBTToTick(result, measure, beat, ticks);
  return result;
}

QPushButton* RangeButton(QWidget* panel, const char* text, const char* hint, int x, int y) {
  auto* b = new QPushButton(QString::fromUtf8(text), panel);
  b->setGeometry(x, y, kButtonW, kRowHeight);
  b->setToolTip(QString::fromUtf8(hint));
  // Keeps the Enter key in a field from pressing this button when the form is a dialog.
  b->setAutoDefault(false);
  return b;
}

// Moves a tick back to the first tick of its bar.
void MoveToStartOfBar(int32_t& tick) {
  uint16_t measure = 0;
  uint8_t beat = 0;
  int32_t ticks = 0;
  TickToMBT(tick, measure, beat, ticks);
  // Keeps the measure and drops the rest: in 4/4 with 120 ticks per beat, tick 700 lies in measure
  // 2 and becomes 480.
  MBTToTick(tick, measure, 1, 0);
}

}  // namespace

QLineEdit* MakeTimeField(QWidget* parent, int tag, int x, int y, int width) {
  auto* e = new QLineEdit(parent);
  SetTag(e, tag);
  e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  e->setGeometry(x, y, width, kRowHeight);
  return e;
}

// ---------------------------------------------------------------- TMyForm

TMyForm::TMyForm(QWidget* owner) : TVXForm(owner) {
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("RangePanel"));
  panel_->setGeometry(8, 8, kButtonsX + 2 * kButtonW + 4, 2 * kRowHeight + 7);
  BuildRow(panel_, 0, 204, 205, 207, 209, "Label1", "Label2");
  BuildRow(panel_, kRowHeight + 7, 210, 211, 213, 215, "Label3", "Label4");
  StartOfSongButton = RangeButton(panel_, "<<", "Sets From to start of song", kButtonsX, 0);
  StartOfBarButton = RangeButton(panel_, "<", "Sets From to start of bar", kButtonsX + kButtonW + 2, 0);
  EndOfBarButton = RangeButton(panel_, ">", "Sets Thru to end of bar", kButtonsX, kRowHeight + 7);
  EndOfSongButton =
      RangeButton(panel_, ">>", "Sets Thru to end of song", kButtonsX + kButtonW + 2, kRowHeight + 7);
  connect(StartOfSongButton, &QPushButton::clicked, this, [this] { StartOfSong(); });
  connect(StartOfBarButton, &QPushButton::clicked, this, [this] { StartOfBar(); });
  connect(EndOfBarButton, &QPushButton::clicked, this, [this] { EndOfBar(); });
  connect(EndOfSongButton, &QPushButton::clicked, this, [this] { EndOfSong(); });

  // Remembered for the life of the form, because the fields are laid out once for one notation; a
  // later change of the global setting does not affect an open form.
  smpte_ = vx::ShowSMPTE;
  TickToSMPTE(DialogFrom, FrHours, FrMinutes, FrSeconds, FrFrames);
  TickToSMPTE(DialogThru, ThHours, ThMinutes, ThSeconds, ThFrames);
  TickToMBT(DialogFrom, FrMeasure, FrBeat, FrTicks);
  TickToMBT(DialogThru, ThMeasure, ThBeat, ThTicks);
  if (smpte_) {
    // Must come first, as it creates the frames fields 206 and 216 that SetTheSMPTEText fills.
    AdjustFieldsForSMPTE();
    SetTheSMPTEText();
  } else {
    SetTheFromThruText();
  }
  SetCaptionByTag(this, 204, MsgText(70));
  SetCaptionByTag(this, 210, MsgText(71));
}

void TMyForm::SetTheFromThruText() {
  // The measure is shown with BarNumberOffset added; ReadMBT takes it off again.
  SetIntByTag(FrMeasure + BarNumberOffset, this, 205);
  SetIntByTag(FrBeat, this, 207);
  SetIntByTag(FrTicks, this, 209);
  SetIntByTag(ThMeasure + BarNumberOffset, this, 211);
  SetIntByTag(ThBeat, this, 213);
  SetIntByTag(ThTicks, this, 215);
}

void TMyForm::SetTheSMPTEText() {
  SetIntByTag(FrHours, this, 205);
  SetIntByTag(FrMinutes, this, 207);
  SetIntByTag(FrSeconds, this, 209);
  SetIntByTag(FrFrames, this, 206);
  SetIntByTag(ThHours, this, 211);
  SetIntByTag(ThMinutes, this, 213);
  SetIntByTag(ThSeconds, this, 215);
  SetIntByTag(ThFrames, this, 216);
}

void TMyForm::AdjustFieldsForSMPTE() {
  // The frames field exists once the rows are converted. A second pass would shift them again and
  // add more fields.
  if (MemoID206) return;
  TRow from = FindRow(this, 204, 205, 207, 209, "Label1", "Label2");
  TRow thru = FindRow(this, 210, 211, 213, 215, "Label3", "Label4");
  // Measured before the first row is changed: 47 - 30 = 17 pixels. Afterwards both widths are
  // equal and the difference would be 0 for the second row.
  TheOffset = from.f1->width() - from.f2->width();
  AdjustRowForSMPTE(from, TheOffset, 206, SMPTELabel, MemoID206, from.sep2);
  AdjustRowForSMPTE(thru, TheOffset, 216, SMpteLabel2, MemoID216, from.sep2);
}

// Reads both rows into locals before storing anything, so a bad Thru field also leaves DialogFrom
// and the members as they were.
bool TMyForm::ValidateFromThru() {
  if (smpte_) {
    uint8_t fh, fm, fs, ff, th, tm, ts, tf;
    if (!ReadSMPTE(this, 205, 207, 209, 206, fh, fm, fs, ff)) return false;
    if (!ReadSMPTE(this, 211, 213, 215, 216, th, tm, ts, tf)) return false;
    FrHours = fh, FrMinutes = fm, FrSeconds = fs, FrFrames = ff;
    ThHours = th, ThMinutes = tm, ThSeconds = ts, ThFrames = tf;
    DialogFrom = SMPTEToTick(fh, fm, fs, ff);
    DialogThru = SMPTEToTick(th, tm, ts, tf);
    return true;
  }
  uint16_t fm = 0, tm = 0;
  uint8_t fb = 0, tb = 0;
  int32_t ft = 0, tt = 0;
  // Each row's tick limit follows the meter of its own measure.
  if (!ReadMBT(this, 205, 207, 209, -1, fm, fb, ft)) return false;
  if (!ReadMBT(this, 211, 213, 215, -1, tm, tb, tt)) return false;
  FrMeasure = fm, FrBeat = fb, FrTicks = ft;
  ThMeasure = tm, ThBeat = tb, ThTicks = tt;
  MBTToTick(DialogFrom, fm, fb, ft);
  MBTToTick(DialogThru, tm, tb, tt);
  return true;
}

void TMyForm::Refresh() {
  // Measure, beat and ticks are kept up to date in SMPTE mode too, although only one notation is
  // shown.
  TickToMBT(DialogFrom, FrMeasure, FrBeat, FrTicks);
  TickToMBT(DialogThru, ThMeasure, ThBeat, ThTicks);
  if (smpte_) {
    TickToSMPTE(DialogFrom, FrHours, FrMinutes, FrSeconds, FrFrames);
    TickToSMPTE(DialogThru, ThHours, ThMinutes, ThSeconds, ThFrames);
    SetTheSMPTEText();
  } else {
    SetTheFromThruText();
  }
}

void TMyForm::StartOfSong() {
  // Takes over what was typed first, because Refresh rewrites all the fields and would otherwise
  // discard a new Thru.
  if (!ValidateFromThru()) return;
  DialogFrom = 0;
  Refresh();
}

void TMyForm::StartOfBar() {
  if (!ValidateFromThru()) return;
  MoveToStartOfBar(DialogFrom);
  Refresh();
}

void TMyForm::EndOfSong() {
  if (!ValidateFromThru()) return;
  // Extends to the end of the bar that holds EndTick: in 4/4 with 120 ticks per beat, an end at
  // 1000 gives 1439.
  DialogThru = LastTickOfBar(Song.TimeVars->EndTick, ThMeasure, ThBeat, ThTicks);
  Refresh();
}

void TMyForm::SetRangeHints(int labelHint) {
  const auto hint = [](QWidget* w, int id) {
    if (w) w->setToolTip(QString::fromStdString(PSHint(id)));
  };
  hint(StartOfSongButton, 1635);
  hint(StartOfBarButton, 1636);
  hint(EndOfSongButton, 1637);
  hint(EndOfBarButton, 1638);
  for (int i = 0; i < 3; ++i) {
    // The fields' tags are two apart while the hint numbers run on: 205, 207, 209 take 4307 to
    // 4309 and 211, 213, 215 take 4310 to 4312.
    hint(FindComponentByTag(this, 205 + 2 * i), 4307 + i);
    hint(FindComponentByTag(this, 211 + 2 * i), 4310 + i);
  }
  if (labelHint != 0) {
    hint(FindComponentByTag(this, 204), labelHint);
    hint(FindComponentByTag(this, 210), labelHint);
  }
}

void TMyForm::EndOfBar() {
  ValidateFromThru();  // goes on with the range as stored, whatever the fields say
  // A Thru already on the last tick of its bar stays there, so pressing the button again does not
  // go on to the next bar.
  DialogThru = LastTickOfBar(DialogThru, ThMeasure, ThBeat, ThTicks);
  Refresh();
}

// ---------------------------------------------------------------- TMyForm2

TMyForm2::TMyForm2(QWidget* owner, bool showSMPTE) : TVXForm(owner) {
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("FromPanel"));
  panel_->setGeometry(8, 8, kButtonsX + 2 * kButtonW + 4, kRowHeight);
  BuildRow(panel_, 0, 204, 205, 207, 209, "Label1", "Label2");

  TickToSMPTE(DialogFrom, FrHours, FrMinutes, FrSeconds, FrFrames);
  TickToMBT(DialogFrom, FrMeasure, FrBeat, FrTicks);
  ShowSMPTE = showSMPTE;
  if (ShowSMPTE) {
    AdjustFieldsForSMPTE();
    SetTheSMPTEText();
  } else {
    SetTheFromText();
  }
  SetCaptionByTag(this, 204, MsgText(70));
}

void TMyForm2::SetTheFromText() {
  SetIntByTag(FrMeasure + BarNumberOffset, this, 205);
  SetIntByTag(FrBeat, this, 207);
  SetIntByTag(FrTicks, this, 209);
}

void TMyForm2::SetTheSMPTEText() {
  SetIntByTag(FrHours, this, 205);
  SetIntByTag(FrMinutes, this, 207);
  SetIntByTag(FrSeconds, this, 209);
  SetIntByTag(FrFrames, this, 206);
}

void TMyForm2::AdjustFieldsForSMPTE() {
  // As in the range form, the existing frames field shows that the row has already been converted.
  if (MemoID206) return;
  TRow from = FindRow(this, 204, 205, 207, 209, "Label1", "Label2");
  TheOffset = from.f1->width() - from.f2->width();
  AdjustRowForSMPTE(from, TheOffset, 206, SMPTELabel, MemoID206, from.sep2);
}

bool TMyForm2::ValidateFrom() {
  if (ShowSMPTE) {
    uint8_t h, m, s, f;
    if (!ReadSMPTE(this, 205, 207, 209, 206, h, m, s, f)) return false;
    FrHours = h, FrMinutes = m, FrSeconds = s, FrFrames = f;
    DialogFrom = SMPTEToTick(h, m, s, f);
    return true;
  }
  uint16_t measure = 0;
  uint8_t beat = 0;
  int32_t ticks = 0;
  if (!ReadMBT(this, 205, 207, 209, Song.TempoVars->PPQ, measure, beat, ticks)) return false;
  FrMeasure = measure, FrBeat = beat, FrTicks = ticks;
  MBTToTick(DialogFrom, measure, beat, ticks);
  return true;
}

void TMyForm2::Refresh() {
  TickToMBT(DialogFrom, FrMeasure, FrBeat, FrTicks);
  if (ShowSMPTE) {
    TickToSMPTE(DialogFrom, FrHours, FrMinutes, FrSeconds, FrFrames);
    SetTheSMPTEText();
  } else {
    SetTheFromText();
  }
}

void TMyForm2::StartOfSong() {
  if (!ValidateFrom()) return;
  FromValue = 0;
  DialogFrom = 0;
  Refresh();
}

void TMyForm2::StartOfBar() {
  if (!ValidateFrom()) return;
  MoveToStartOfBar(DialogFrom);
  Refresh();
}

// ---------------------------------------------------------- TEventEditForm

TEventEditForm::TEventEditForm(QWidget* owner, bool showSMPTE) : TMyForm2(owner, showSMPTE) {
  auto step = [](QWidget* parent, Qt::ArrowType arrow, int x, int y) {
    auto* b = new QToolButton(parent);
    b->setArrowType(arrow);
    b->setGeometry(x, y, 16, 10);
    b->setAutoRepeat(true);
    return b;
  };
  // The base constructor has already laid out the row, so the arrows go 2 pixels after its last
  // field: at 203 behind the frames, or at 178 behind the ticks.
  const int spinX = (MemoID206 ? MemoID206->x() + MemoID206->width() : kField3X + kField3W) + 2;
  // Two arrows of 10 pixels with a gap of 1 fill the 21-pixel row.
  TimeUpButton = step(panel_, Qt::UpArrow, spinX, 0);
  TimeDownButton = step(panel_, Qt::DownArrow, spinX, 11);
  connect(TimeUpButton, &QToolButton::clicked, this, [this] { IncOrDecTime(1); });
  connect(TimeDownButton, &QToolButton::clicked, this, [this] { IncOrDecTime(-1); });

  durPanel_ = new QWidget(this);
  durPanel_->setObjectName(QStringLiteral("DurationPanel"));
  durPanel_->setGeometry(8, 8 + kRowHeight + 7, kField2X + kField2W + 20, kRowHeight);
  MakeTimeField(durPanel_, 107, kField1X, 0, kField1W);
  MakeLabel(durPanel_, QStringLiteral(":"), nullptr, kSep1X, 0, kSepW);
  MakeTimeField(durPanel_, 108, kField2X, 0, kField2W);
  DurUpButton = step(durPanel_, Qt::UpArrow, kField2X + kField2W + 2, 0);
  DurDownButton = step(durPanel_, Qt::DownArrow, kField2X + kField2W + 2, 11);
  connect(DurUpButton, &QToolButton::clicked, this, [this] { IncOrDecDur(1); });
  connect(DurDownButton, &QToolButton::clicked, this, [this] { IncOrDecDur(-1); });
  // The time on display is kept in ticks, because IncOrDecTime needs it to find the meter by which
  // the fields are read.
  shownTime_ = DialogFrom;
}

void TEventEditForm::RedrawTimeControl(int32_t value, bool isDuration) {
  if (isDuration) {
    const int32_t ppq = Song.TempoVars->PPQ;
    // At 120 ticks per beat, a duration of 300 shows as 2 beats and 60 ticks.
    const int32_t beats = static_cast<int32_t>(std::floor(static_cast<double>(value) / ppq));
    SetIntByTag(beats, this, 107);
    SetIntByTag(value - beats * ppq, this, 108);
    return;
  }
  shownTime_ = value;
  if (ShowSMPTE) {
    uint8_t h, m, s, f;
    TickToSMPTE(value, h, m, s, f);
    SetIntByTag(h, this, 205);
    SetIntByTag(m, this, 207);
    SetIntByTag(s, this, 209);
    SetIntByTag(f, this, 206);
    return;
  }
  ChaseMeterToTick(value);
  const int64_t m0 = Song.MeterVars->MeasureOffset, t0 = Song.MeterVars->MeterOffset;
  // The lower bound of 1 keeps the divisions below from dividing by zero.
  const int64_t n = Song.MeterVars->Numerator, b = std::max<int32_t>(Song.MeterVars->TicksperBeat, 1);
  const int64_t rel = value - t0;
  // Counts whole bars from the start of the meter in force. With MeasureOffset 1, MeterOffset 0
  // and 4 beats of 120 ticks, tick 700 gives measure 1 + 700 / 480 = 2, then 220 ticks into the
  // bar, which is beat 2, tick 100.
  const int64_t measure = m0 + rel / (n * b);
  const int64_t inBar = rel - (measure - m0) * n * b;
  const int64_t beat = inBar / b + 1;
  const int64_t tick = inBar - (beat - 1) * b;
  SetIntByTag(static_cast<int32_t>(measure + BarNumberOffset), this, 205);
  SetIntByTag(static_cast<int32_t>(beat), this, 207);
  SetIntByTag(static_cast<int32_t>(tick), this, 209);
}

// Replaces value by what the fields say, or by 0 when any of them is bad; the caller gets no other
// sign of a failure.
void TEventEditForm::ValidateTimeControl(int32_t& value, bool isDuration) {
  int32_t e1 = 0, e2 = 0, e3 = 0, e4 = 0;
  if (isDuration) {
    const int32_t ppq = Song.TempoVars->PPQ;
    // At 120 ticks per beat the limit is 65535 / 120 = 546 beats. With 119 ticks more that makes
    // 65639, which is why the sum is capped as well.
    const int32_t beats = GetByteByTag(this, 107, 0, 65535 / ppq, e1, 0);
    const int32_t ticks = GetByteByTag(this, 108, 0, ppq - 1, e2, 0);
    // A duration is stored in 16 bits.
    value = (e1 || e2) ? 0 : std::min(beats * ppq + ticks, 65535);
  } else if (ShowSMPTE) {
    const int32_t h = GetByteByTag(this, 205, 0, 23, e1, 0);
    const int32_t m = GetByteByTag(this, 207, 0, 59, e2, 0);
    const int32_t s = GetByteByTag(this, 209, 0, 59, e3, 0);
    const int32_t f = GetByteByTag(this, 206, 0, 29, e4, 0);
    value = (e1 || e2 || e3 || e4) ? 0
                                   : SMPTEToTick(static_cast<uint8_t>(h), static_cast<uint8_t>(m),
                                                 static_cast<uint8_t>(s), static_cast<uint8_t>(f));
  } else {
    // The beat and tick limits are those of the meter in force at the time
    // passed in.
    ChaseMeterToTick(std::max(value, 0));
    const int32_t measure =
        GetByteByTag(this, 205, BarNumberOffset + 1, BarNumberOffset + 65535, e1, 0) - BarNumberOffset;
    const int32_t beat = GetByteByTag(this, 207, 1, Song.MeterVars->Numerator, e2, 0);
    const int32_t tick = GetByteByTag(this, 209, 0, RangeTicksPerBeat() - 1, e3, 0);
    value = 0;
    if (!e1 && !e2 && !e3)
      MBTToTick(value, static_cast<uint16_t>(measure), static_cast<uint8_t>(beat), tick);
  }
  if (!isDuration && value > kMaxTick) value = kMaxTick;
  // The chases above moved the shared meter variables; this brings them back to the song's current
  // position.
  ChaseMeterToTick(Song.TimeVars->CurrentTick.load());
}

void TEventEditForm::IncOrDecTime(int direction) {
  // Passes in the time last shown, so the beat and tick limits come from its meter, even if
  // another measure has been typed since.
  int32_t value = shownTime_;
  ValidateTimeControl(value, false);
  int64_t step = direction;
  // In SMPTE mode a step is about one frame in ticks: at 250 ticks per second and 30 frames, 8.33
  // becomes 9 upwards and -8 downwards.
  if (ShowSMPTE)
    step = static_cast<int64_t>(std::floor(direction * Song.TempoVars->TicksPerSecond / FramesPerSecond())) + 1;
  int64_t v = static_cast<int64_t>(value) + step;
  // Wraps at both ends: one step above kMaxTick gives 0, and one below 0 gives kMaxTick.
  if (v > kMaxTick) v = 0;
  if (v < 0) v = kMaxTick;
  RedrawTimeControl(static_cast<int32_t>(v), false);
  // The focus stays in the measure, beat or ticks field if it is there, and otherwise goes to
  // field 209.
  QWidget* f = focusWidget();
  const int tag = GetTag(f);
  if (!f || (tag != 205 && tag != 207 && tag != 209))
    if (QWidget* w = FindComponentByTag(this, 209)) w->setFocus(Qt::OtherFocusReason);
}

void TEventEditForm::IncOrDecDur(int direction) {
  int32_t value = 0;
  ValidateTimeControl(value, true);
  int32_t v = value + direction;
  // Wraps within the 16 bits of a stored duration: 65535 steps up to 0, and 0 steps down to 65535.
  if (v > 65535) v = 0;
  if (v < 0) v = 65535;
  RedrawTimeControl(v, true);
  QWidget* f = focusWidget();
  const int tag = GetTag(f);
  if (!f || (tag != 107 && tag != 108))
    if (QWidget* w = FindComponentByTag(this, 108)) w->setFocus(Qt::OtherFocusReason);
}

}  // namespace vx
