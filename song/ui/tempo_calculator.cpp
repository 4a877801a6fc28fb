/*
 * Converts between a length in seconds, a number of bars and a tempo, and shows the three as
 * linked fields. Both formulas take meter and resolution from FirstMeter, so one time signature
 * stands for the whole length. The dialog's constructor measures the current song, fills the
 * fields and only then connects the handlers. From there a new length or bar count recomputes the
 * tempo, and a new tempo recomputes the bars, with TempoCalcUpdating raised around each write.
 */
#include "song/ui/tempo_calculator.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {

bool TempoCalcUpdating = false;

namespace {

// Reads the meter at tick 0, so the chase has to come before the reads. A zero numerator or a beat
// length that is not positive becomes 1, which keeps the formulas from dividing by a zero meter.
void FirstMeter(double& n, double& tpb, double& ppq) {
  ChaseMeterToTick(0);
  n = Song.MeterVars->Numerator ? Song.MeterVars->Numerator : 1;
  tpb = Song.MeterVars->TicksperBeat > 0 ? Song.MeterVars->TicksperBeat : 1;
  ppq = Song.TempoVars->PPQ;
}

// The largest of EndTick and the end of every note of the MIDI tracks.
int32_t SongEndWithNoteDurations() {
  int32_t end = Song.TimeVars->EndTick;
  // Every note is examined because a long early note can end after the last one. The walk stops at
  // the tail pointer without following the tail's next, and the mask drops the channel bits of a
  // note-on.
  for (int t = 1; t <= kSongTrackCount; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90) end = std::max<int32_t>(end, e->TimeStamp + e->Dur);
  return end;
}

QDoubleSpinBox* Spin(QWidget* parent, const char* name, int y) {
  auto* s = new QDoubleSpinBox(parent);
  s->setObjectName(QString::fromUtf8(name));
  s->setDecimals(2);
  s->setRange(0, 1e9);
  // Holds valueChanged back until typing is finished, so a half-typed number does not recompute
  // the other fields.
  s->setKeyboardTracking(false);
  s->setGeometry(240, y, 110, 22);
  return s;
}

}  // namespace

// Divides the time down to one beat, then scales it to a quarter note. With 120 seconds, 60 bars
// of 6/8, 480 ticks per quarter and 240 per beat: 2000 ms a bar, 333.3 a beat, 666.7 a quarter, so
// tempo 90. Zero seconds give infinity, or NaN if bars is zero too, so callers test the result.
double CalcTempoFromLength(double seconds, double bars) {
  double n, tpb, ppq;
  FirstMeter(n, tpb, ppq);
  const double msPerBar = seconds * 1000 / bars;
  const double msPerBeat = msPerBar / n;
  const double msPerQuarter = ppq / tpb * msPerBeat;
  return 1000 / msPerQuarter * 60;
}

// The inverse: tempo 90 in that 6/8 gives 333.3 ms a beat, so 120 seconds hold 60 bars. Tempo 0
// makes a beat infinitely long and yields 0 bars.
double CalcBarsFromTempo(double seconds, double bpm) {
  double n, tpb, ppq;
  FirstMeter(n, tpb, ppq);
  const double msPerQuarter = 60 / bpm * 1000;
  const double msPerBeat = tpb / ppq * msPerQuarter;
  return std::max(0.0, seconds * 1000 / (n * msPerBeat));
}

TTempoCalcDialog::TTempoCalcDialog(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TempoCalcDialog"));
  const bool tr = TranslateDialogTexts;
  auto text = [tr](int id, const char* plain) {
    return tr ? QString::fromStdString(PS(id)) : QString::fromUtf8(plain);
  };
  setWindowTitle(text(4049, "Tempo Calculator"));
  setProperty("helpContext", 49408);
  auto* memo = new QPlainTextEdit(this);
  memo->setObjectName(QStringLiteral("Memo1"));
  memo->setReadOnly(true);
  memo->setGeometry(10, 10, 340, 110);
  memo->setPlainText(tr ? QString::fromStdString(PS(4054) + " " + PS(4055) + "\n" + PS(4056) + "\n" + PS(4057))
                        : QStringLiteral(
                              "To use calculator, first select the desired number of seconds of music.  Next, "
                              "choose the number of bars of music in the song. The tempo field will the "
                              "automatically change to show the exact tempo needed for the desired song length.\n"
                              "NOTE: The Number of Bars are assumed to all have the same time signature as the "
                              "first time signature in the current song.\n"
                              "NOTE: You could adjust Tempo to calculate Number of Bars, but it will not always "
                              "result in whole number of bars."));
  const QString hint = QString::fromStdString(PSHint(4980));
  int y = 130;
  // Rows start at 130 and step by 30, matching the heights passed to Spin below.
  for (auto [id, plain] : {std::pair{4050, "Desired Length of Music in Seconds:"},
                           std::pair{4051, "Number of Bars of Song:"}, std::pair{4052, "Tempo:"}}) {
    auto* l = new QLabel(text(id, plain), this);
    l->setGeometry(10, y + 3, 225, 16);
    l->setToolTip(hint);
    y += 30;
  }
  LengthSpinEdit = Spin(this, "LengthSpinEdit", 130);
  BarsSpinEdit = Spin(this, "BarsSpinEdit", 160);
  TempoSpinEdit = Spin(this, "TempoSpinEdit", 190);
  auto* tip = new QLabel(text(4053, "(TIP: highlight field with mouse and press Ctrl-C to copy to clipboard)"), this);
  tip->setGeometry(10, 220, 340, 16);
  auto* close = new QPushButton(text(418, "Close"), this);
  close->setObjectName(QStringLiteral("Button2"));
  close->setGeometry(170, 245, 85, 25);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* help = new QPushButton(text(272, "Help"), this);
  help->setObjectName(QStringLiteral("Button3"));
  help->setGeometry(265, 245, 85, 25);
  connect(help, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  setFixedSize(360, 280);

  const int32_t lastTick = std::max(Song.TimeVars->AudioEndTick, Song.TimeVars->EndTick);
  ChaseTempoToTick(lastTick);
  const int32_t e = SongEndWithNoteDurations();
  double length = TickToMsExact(std::max(Song.TimeVars->AudioEndTick, e)) / 1000.0;
  // A song with practically no length starts the calculator at 30 seconds.
  if (length < 0.1) length = 30;
  ChaseTempoToTick(0);
  TempoCalcUpdating = true;
  LengthSpinEdit->setValue(length);
  BarsSpinEdit->setValue(TickToMeasure(lastTick));
  OldLength = length;
  TempoSpinEdit->setValue(TempoHead ? TempoHead->Tempo : 120);
  TempoCalcUpdating = false;
  // Connecting after the fields are filled keeps the song's own first tempo on show instead of a
  // computed one.
  connect(LengthSpinEdit, &QDoubleSpinBox::valueChanged, this, [this] { LengthSpinEditPropertiesEditValueChanged(); });
  connect(BarsSpinEdit, &QDoubleSpinBox::valueChanged, this, [this] { BarsSpinEditPropertiesChange(); });
  connect(TempoSpinEdit, &QDoubleSpinBox::valueChanged, this, [this] { TempoSpinEditPropertiesChange(); });
}

// Needs no test of the flag, since no handler writes the length field.
void TTempoCalcDialog::LengthSpinEditPropertiesEditValueChanged() {
  TempoCalcUpdating = true;
  const double t = CalcTempoFromLength(LengthSpinEdit->value(), BarsSpinEdit->value());
  TempoSpinEdit->setValue(std::isfinite(t) ? t : 0);
  TempoCalcUpdating = false;
}

void TTempoCalcDialog::BarsSpinEditPropertiesChange() {
  if (TempoCalcUpdating) return;
  TempoCalcUpdating = true;
  const double t = CalcTempoFromLength(LengthSpinEdit->value(), BarsSpinEdit->value());
  TempoSpinEdit->setValue(std::isfinite(t) ? t : 0);
  TempoCalcUpdating = false;
}

void TTempoCalcDialog::TempoSpinEditPropertiesChange() {
  // Returns when another handler wrote the tempo; recomputing bars from a tempo rounded to two
  // decimals could alter the user's bar count.
  if (TempoCalcUpdating) return;
  TempoCalcUpdating = true;
  const double b = CalcBarsFromTempo(LengthSpinEdit->value(), TempoSpinEdit->value());
  BarsSpinEdit->setValue(std::isfinite(b) ? b : 0);
  TempoCalcUpdating = false;
}

void RunTempoCalculator() {
  TTempoCalcDialog d(MainFormWidget());
  RunModal(&d);
}

}  // namespace vx
