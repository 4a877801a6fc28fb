#include "core/ui/controls/custom_knob.h"

#include "core/ui/controls/value_edit_dialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace vx {

namespace {
int16_t Round16(double v) { return static_cast<int16_t>(std::nearbyint(v)); }
}  // namespace

TCustomKnob::TCustomKnob(QWidget* parent) : QWidget(parent) {
  SetKnobSize(25);
  Radius = 8;
  Diameter = 17;
  ComputeKnobLine();
}

void TCustomKnob::SetKnobSize(int v) {
  TheWidth = TheHeight = static_cast<int16_t>(v);
  resize(v, v);
  BorderOffset = 2;
  TickMarkoffset = std::max(v / 10, 1);
  TotalBorderOffset = BorderOffset + TickMarkoffset;
  Radius = static_cast<int16_t>((TheWidth - 2 * TotalBorderOffset) / 2);
  Diameter = static_cast<int16_t>(TheWidth - 2 * TotalBorderOffset);
  ComputeKnobLine();
}

void TCustomKnob::SetCurrentValue(int v) {
  Value = static_cast<int16_t>(std::clamp(v, static_cast<int>(LoRange), static_cast<int>(HiRange)));
  ComputeKnobLine();
  update();
}

void TCustomKnob::RangeChanged() {
  Range = static_cast<int16_t>(HiRange - LoRange);
  CenterPos = Round16(Range / 2.0 + LoRange);
  ComputeKnobLine();
  update();
}

void TCustomKnob::SetMinValue(int v) {
  LoRange = static_cast<int16_t>(std::min(v, static_cast<int>(HiRange)));
  if (Value < LoRange) Value = LoRange;
  RangeChanged();
}

void TCustomKnob::SetMaxValue(int v) {
  HiRange = static_cast<int16_t>(std::max(v, static_cast<int>(LoRange)));
  if (Value > HiRange) Value = HiRange;
  RangeChanged();
}

void TCustomKnob::LineFromAngle(double degrees) {
  if (degrees < 0) degrees += 360;
  const double a = qDegreesToRadians(degrees);
  LineX = Round16((Radius - 2) * std::cos(a) + Radius + TotalBorderOffset);
  LineY = Round16((Radius - 2) * std::sin(a) + Radius + TotalBorderOffset);
}

void TCustomKnob::ComputeKnobLine() {
  CenterX = static_cast<int16_t>(TheWidth / 2);
  CenterY = Round16(TheHeight / 2.0);
  // A range of 0 (LoRange = HiRange) never divides: the pointer stands at the minimum.
  const double part = Range > 0 ? static_cast<double>(Value - LoRange) / Range : 0.0;
  LineFromAngle(part * 300 - 240);
}

void TCustomKnob::TrackKnob(int x, int y) {
  const int cx = CenterX, cy = CenterY;
  double a;
  if (y == cy) a = x >= cx ? 0 : 180;
  else if (x == cx) a = y < cy ? 270 : 60;
  else {
    a = qRadiansToDegrees(std::atan(static_cast<double>(y - cy) / (x - cx)));
    if (x < cx) a += 180;
  }
  // Right half: -90..60 (from the top clockwise); left half: 120..270.
  if (x > cx && a > 60) a = 60;
  if (x < cx && a < 120) a = 120;
  LineFromAngle(a);
  if (x == cx) Value = CenterPos;
  else if (x > cx) Value = static_cast<int16_t>(Round16((a + 90) / 150 * (HiRange - CenterPos)) + CenterPos);
  else Value = static_cast<int16_t>(Round16((a - 120) / 150 * (CenterPos - LoRange)) + LoRange);
  Value = std::clamp(Value, LoRange, HiRange);
  update();
  if (OnValueChanged) OnValueChanged(this);
}

void TCustomKnob::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF all(0, 0, TheWidth - 1, TheHeight - 1);
  p.setPen(WindowBackGround);
  p.setBrush(WindowBackGround);
  p.drawEllipse(all);
  p.setPen(Qt::black);
  for (int deg = -240; deg <= 60; deg += 30) {
    const double a = qDegreesToRadians(static_cast<double>(deg < 0 ? deg + 360 : deg));
    const double r1 = Radius + BorderOffset + 1, r2 = Radius + BorderOffset + TickMarkoffset + 1;
    const double c = Radius + TotalBorderOffset;
    p.drawLine(QPointF(r1 * std::cos(a) + c, r1 * std::sin(a) + c), QPointF(r2 * std::cos(a) + c, r2 * std::sin(a) + c));
  }
  p.setPen(QColor(112, 112, 112));
  p.setBrush(QColor(112, 112, 112));
  p.drawEllipse(all.adjusted(TickMarkoffset, TickMarkoffset, -TickMarkoffset, -TickMarkoffset));
  p.setBrush(TheColor);
  p.setPen(QColor(64, 64, 64));
  p.drawEllipse(all.adjusted(TotalBorderOffset, TotalBorderOffset, -TotalBorderOffset, -TotalBorderOffset));
  p.setPen(QPen(Qt::black, 1.5));
  p.drawLine(QPointF(CenterX, CenterY), QPointF(LineX, LineY));
}

void TCustomKnob::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) setFocus();
  if (e->button() != Qt::RightButton) return;
  // The value dialog; OK moves the pointer and reports as a drag's end does.
  const int v = RunRotaryKnobEditDlg(this, OwnerHelpContext(this), Value, LoRange, HiRange,
                                     RotaryKnobEditCaption(LoRange, HiRange));
  if (v == Value) return;
  Value = static_cast<int16_t>(std::clamp(v, static_cast<int>(LoRange), static_cast<int>(HiRange)));
  SetCurrentValue(Value);
  if (OnValueChanged) OnValueChanged(this);
  if (OnFinishedEditing) OnFinishedEditing(this);
}

void TCustomKnob::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) TrackKnob(e->position().toPoint().x(), e->position().toPoint().y());
}

void TCustomKnob::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  TrackKnob(e->position().toPoint().x(), e->position().toPoint().y());
  if (OnFinishedEditing) OnFinishedEditing(this);
}

}  // namespace vx
