/*
 * Keeps a whole number within a range, shows it as a pointer on a 300-degree arc and lets the
 * mouse change it. The size setters lead to the insets and radius, from which ComputeKnobLine
 * places the pointer's end for the current value. A left drag runs the other way: TrackKnob turns
 * the mouse position into an angle and the angle into a value. Painting works out the pointer
 * again from the value. Changes by mouse reach the owner through callbacks, while the setters stay
 * silent.
 */
#include "core/ui/controls/custom_knob.h"

#include "core/ui/controls/value_edit_dialog.h"

#include <QMouseEvent>
#include <QResizeEvent>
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
  // resize can call resizeEvent before it returns; the flag keeps that event from starting
  // SetKnobSize again.
  sizing_ = true;
  resize(v, v);
  sizing_ = false;
  BorderOffset = 2;
  // A size of 25 gives ticks of 2, a total inset of 4, a radius of 8 and a diameter of 17; below
  // 20 the tick length stays at 1.
  TickMarkoffset = std::max(v / 10, 1);
  TotalBorderOffset = BorderOffset + TickMarkoffset;
  Radius = static_cast<int16_t>((TheWidth - 2 * TotalBorderOffset) / 2);
  Diameter = static_cast<int16_t>(TheWidth - 2 * TotalBorderOffset);
  ComputeKnobLine();
}

void TCustomKnob::SetKnobHeight(int v) {
  TheWidth = TheHeight = static_cast<int16_t>(v);
  resize(v, v);
}

// The knob stays square: a new width takes the height with it, else the
// width follows the height.
void TCustomKnob::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (sizing_) return;
  const int side = e->size().width() != e->oldSize().width() ? e->size().width() : e->size().height();
  SetKnobSize(side);
}

void TCustomKnob::SetColor(TKnobColors c) {
  TheColor = c;
  repaint();
}

QColor TCustomKnob::FaceColour() const {
  return TheColor == TKnobColors::knWhite ? QColor(255, 255, 255) : QColor(128, 128, 128);
}

QColor TCustomKnob::PointerColour() const {
  return TheColor == TKnobColors::knWhite ? QColor(0, 0, 0) : QColor(255, 255, 255);
}

void TCustomKnob::SetCurrentValue(int v) {
  Value = static_cast<int16_t>(std::clamp(v, static_cast<int>(LoRange), static_cast<int>(HiRange)));
  ComputeKnobLine();
  update();
}

void TCustomKnob::RangeChanged() {
  Range = static_cast<int16_t>(HiRange - LoRange);
  // An odd range has no whole middle: 0 to 25 gives 12.5, which rounds to the even 12. TrackKnob
  // scales the two halves separately around this point.
  CenterPos = Round16(Range / 2.0 + LoRange);
  ComputeKnobLine();
  update();
}

// The minimum stops at the current maximum, so the order of calls matters when the whole range
// moves. To go from 0..100 to 200..300, SetMaxValue must come first; otherwise the minimum sticks
// at 100.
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

// Degrees run clockwise from three o'clock, since y grows downwards on the screen. At the default
// size 120 degrees gives the point (9, 17), at the lower left.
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
  // The minimum lies at -240 degrees and the maximum at 60. Value 50 of 0..100 gives -90, straight
  // up.
  LineFromAngle(part * 300 - 240);
}

void TCustomKnob::ValueChanged() {
  if (OnValueChanged) OnValueChanged(this);
}

void TCustomKnob::FinishedEditing() {
  if (OnFinishedEditing) OnFinishedEditing(this);
}

void TCustomKnob::TrackKnob(int x, int y) {
  const int cx = CenterX, cy = CenterY;
  double a;
  // The two axes are handled first, because the quotient for atan would divide by zero when x
  // equals cx.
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
  // Each half covers 150 degrees and its own part of the range, and they meet at CenterPos. With
  // 0..100, due right is (0 + 90) / 150 * 50 + 50 = 80 and due left is (180 - 120) / 150 * 50 =
  // 20.
  if (x == cx) Value = CenterPos;
  else if (x > cx) Value = static_cast<int16_t>(Round16((a + 90) / 150 * (HiRange - CenterPos)) + CenterPos);
  else Value = static_cast<int16_t>(Round16((a - 120) / 150 * (CenterPos - LoRange)) + LoRange);
  Value = std::clamp(Value, LoRange, HiRange);
  update();
  // Every tracked move reports, changed or not.
  ValueChanged();
}

// The point at `offset` pixels outside the face's radius, on an even-sized
// face pulled one pixel in on the sides where rounding would push it out.
QPoint TCustomKnob::PolarPoint(int offset, double radians) const {
  const double deg = qRadiansToDegrees(radians);
  int dx = 0, dy = 0;
  if (Diameter % 2 == 0) {
    if (deg > 270 || deg <= 60) dx = -1;
    if (deg > 0 && deg < 180) dy = -1;
  }
  const double r = Radius + BorderOffset + offset;
  return QPoint(static_cast<int>(std::nearbyint(r * std::cos(radians) + Radius + TotalBorderOffset + dx)),
                static_cast<int>(std::nearbyint(r * std::sin(radians) + Radius + TotalBorderOffset + dy)));
}

void TCustomKnob::paintEvent(QPaintEvent*) {
  Radius = static_cast<int16_t>((TheWidth - 2 * TotalBorderOffset) / 2);
  Diameter = static_cast<int16_t>(TheWidth - 2 * TotalBorderOffset);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // An ellipse inset by d on each side of the square.
  const auto ellipse = [&](int d) { p.drawEllipse(QRectF(d, d, TheWidth - 2 * d - 1, TheHeight - 2 * d - 1)); };
  p.setBrush(FaceColour());
  p.setPen(Qt::black);
  if (TotalBorderOffset < 1) {
    ellipse(0);
  } else {
    if (TickMarkoffset >= 1) {
      p.setPen(WindowBackGround);
      p.setBrush(WindowBackGround);
      ellipse(0);
      // Eleven ticks, 30 degrees apart, from the minimum to the maximum.
      p.setPen(Qt::black);
      for (int deg = -240; deg <= 60; deg += 30) {
        // PolarPoint compares its angle with limits in 0..360, so negative angles are wrapped
        // first.
        const double a = qDegreesToRadians(static_cast<double>(deg < 0 ? deg + 360 : deg));
        p.drawLine(PolarPoint(1, a), PolarPoint(TickMarkoffset + 1, a));
      }
    }
    p.setPen(QColor(112, 112, 112));
    p.setBrush(QColor(112, 112, 112));
    // The discs go from the outside in, each covering the middle of the one before and leaving a
    // ring of it.
    ellipse(TickMarkoffset);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(QColor(64, 64, 64));
    ellipse(TickMarkoffset + 1);
    p.setBrush(FaceColour());
    ellipse(TotalBorderOffset);
  }
  // Replaces the raw angle left by a drag, so the pointer stands where Value puts it.
  ComputeKnobLine();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(PointerColour());
  p.drawLine(QPoint(CenterX, CenterY), QPoint(LineX, LineY));
}

void TCustomKnob::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    if (!hasFocus()) setFocus();
    if (OnMouseDown) OnMouseDown(this, e);
    return;
  }
  if (e->button() != Qt::RightButton) return;
  // The value dialog; OK moves the pointer and reports as a drag's end does.
  bool accepted = false;
  const int v = RunRotaryKnobEditDlg(this, OwnerHelpContext(this), Value, LoRange, HiRange,
                                     RotaryKnobEditCaption(LoRange, HiRange), &accepted);
  if (!accepted) return;
  Value = static_cast<int16_t>(v);
  SetCurrentValue(Value);
  ValueChanged();
  FinishedEditing();
}

void TCustomKnob::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) TrackKnob(e->position().toPoint().x(), e->position().toPoint().y());
  if (OnMouseMove) OnMouseMove(this, e);
}

void TCustomKnob::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The release position is tracked too, so a click without a move also sets the value.
  // OnValueChanged comes first, then OnFinishedEditing, and OnMouseUp last.
  TrackKnob(e->position().toPoint().x(), e->position().toPoint().y());
  FinishedEditing();
  if (OnMouseUp) OnMouseUp(this, e);
}

}  // namespace vx
