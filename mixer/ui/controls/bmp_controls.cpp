/*
 * Draws the picture frames for knobs, thumbs and strip backgrounds, and implements the slider,
 * knob and button that show them. Mouse input is turned into a value, clamped to the range and
 * compared with the old one; only a real change reaches the owner's handler, after which the
 * control repaints. Values set by code take a separate path that clamps and repaints without
 * telling the owner. The slider depends on cached geometry that must be recomputed whenever its
 * size, range or frame list changes. Buttons on one parent share group state and write it directly
 * into each other.
 */
#include "mixer/ui/controls/bmp_controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "mixer/ui/controls/value_edit_dialog.h"

namespace vx {

namespace {

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

TFrameList MakeKnobFrames() {
  TFrameList l;
  l.AllocBy = 80;
  for (int i = 0; i < 80; ++i) {
    QImage img(30, 30, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 24), 1));
    p.setBrush(QColor(88, 92, 104));
    p.drawEllipse(QRectF(2.5, 2.5, 25, 25));
    // The pointer sweeps 300 degrees clockwise from lower left to lower right.
    const double deg = 210.0 - 300.0 * i / 79.0;
    // Angles count counter-clockwise from the right, while image y grows downwards, so the sine is
    // subtracted below. Frame 0 at 210 degrees ends at about (6.3, 20).
    const double rad = qDegreesToRadians(deg);
    p.setPen(QPen(QColor(250, 210, 90), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 15), QPointF(15 + 10 * std::cos(rad), 15 - 10 * std::sin(rad)));
    l.Frames.push_back(img);
  }
  return l;
}

TFrameList MakeThumbFrames(QSize size, QColor colour) {
  TFrameList l;
  l.AllocBy = 2;
  for (int i = 0; i < 2; ++i) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QColor(10, 10, 10));
    // Frame 1 is the lighter face that the slider shows while it is pressed.
    p.setBrush(i ? colour.lighter(140) : colour);
    p.drawRoundedRect(QRect(0, 0, size.width() - 1, size.height() - 1), 2, 2);
    p.setPen(QColor(240, 240, 240));
    if (size.height() < size.width()) p.drawLine(2, size.height() / 2, size.width() - 3, size.height() / 2);
    else p.drawLine(size.width() / 2, 2, size.width() / 2, size.height() - 3);
    l.Frames.push_back(img);
  }
  return l;
}

TFrameList MakeBackgroundFrames() {
  TFrameList l;
  l.AllocBy = 6;
  // The track strips index these as selection state 0 to 2, plus 3 on a MIDI track, so the first
  // three belong to audio tracks and the order matters.
  const QColor shades[6] = {QColor(52, 54, 60),  QColor(64, 70, 86),  QColor(80, 92, 120),
                            QColor(60, 60, 60),  QColor(90, 60, 60),  QColor(60, 90, 60)};
  for (const QColor& c : shades) {
    QImage img(50, 331, QImage::Format_ARGB32);
    img.fill(c);
    l.Frames.push_back(img);
  }
  return l;
}

}  // namespace

// The list is built at the first call and lives until the program ends, so controls can keep a
// plain pointer to it. The other three lists work the same way.
const TFrameList& MixerKnobFrames() {
  static const TFrameList l = MakeKnobFrames();
  return l;
}
const TFrameList& VolumeThumbFrames() {
  static const TFrameList l = MakeThumbFrames(QSize(20, 11), QColor(70, 120, 200));
  return l;
}
const TFrameList& PanThumbFrames() {
  static const TFrameList l = MakeThumbFrames(QSize(9, 14), QColor(200, 140, 60));
  return l;
}
const TFrameList& StripBackgroundFrames() {
  static const TFrameList l = MakeBackgroundFrames();
  return l;
}

void TValuedControl::SetVal(int v) {
  val_ = std::clamp(v, min_, max_);
  Redraw();
}

void TValuedControl::SetMin(int v) {
  min_ = v;
  // The other limit gives way so that Max stays above Min, and it must do so before SetVal,
  // because std::clamp needs ordered bounds. With 0..127 and value 100, SetMin(130) gives 130..131
  // and value 130.
  if (v >= max_) max_ = v + 1;
  if (val_ < min_) SetVal(min_);
  RangeChanged();
}

void TValuedControl::SetMax(int v) {
  max_ = v;
  // Here Min gives way: with 0..127, SetMax(-5) gives -6..-5 and pulls the value down to -5.
  if (min_ >= v) min_ = v - 1;
  if (val_ > max_) SetVal(max_);
  RangeChanged();
}

TLkbmBmpSlider::TLkbmBmpSlider(QWidget* parent) : QWidget(parent) {
  resize(20, 95);
  RecalcThumbGeometry();
}

void TLkbmBmpSlider::SetThumbImageList(const TFrameList* list) {
  thumbs_ = list;
  RecalcThumbGeometry();
  repaint();
}

void TLkbmBmpSlider::SetBGImageList(const TFrameList* list) {
  bg_ = list;
  RecalcThumbGeometry();
  repaint();
}

// A hidden widget gets its resize event only when shown: recompute now.
void TLkbmBmpSlider::SetSliderWidth(int w) {
  resize(w, height());
  RecalcThumbGeometry();
}
void TLkbmBmpSlider::SetSliderHeight(int h) {
  resize(width(), h);
  RecalcThumbGeometry();
}
void TLkbmBmpSlider::resizeEvent(QResizeEvent*) { RecalcThumbGeometry(); }

// Works out the thumb's travel and the pixels per value step. A slider of 20x112 with a 20x11
// thumb travels 101 pixels; over 0..127 that is about 0.795 pixels a step. A square widget counts
// as vertical.
void TLkbmBmpSlider::RecalcThumbGeometry() {
  if (thumbs_ && !thumbs_->Frames.empty()) {
    thumbW_ = thumbs_->Size().width();
    thumbH_ = thumbs_->Size().height();
    maxThumbIndx_ = thumbs_->AllocBy - 1;
  } else {
    thumbH_ = height();
    thumbW_ = 15;
    maxThumbIndx_ = 0;
  }
  horz_ = width() > height();
  double travel;
  if (horz_) {
    left_ = 0;
    right_ = width() - thumbW_;
    top_ = (height() - thumbH_) / 2;
    travel = right_ - left_;
  } else {
    top_ = 0;
    bot_ = height() - thumbH_;
    left_ = (width() - thumbW_) / 2;
    travel = bot_ - top_;
  }
  // The setters keep Max above Min; a zero range still never divides.
  pixelMul_ = max_ > min_ ? travel / (max_ - min_) : 0.0;
}

// A vertical slider has its minimum at the bottom, so the offset is taken from bot_. With 101
// pixels of travel over 0..127, value 100 lies 80 pixels up, at y = 21.
QPoint TLkbmBmpSlider::ThumbPos() const {
  const int off = RoundEven((val_ - min_) * pixelMul_);
  return horz_ ? QPoint(left_ + off, top_) : QPoint(left_, bot_ - off);
}

void TLkbmBmpSlider::TrackThumbTo(int x, int y) {
  // Without travel there is nothing to divide by, and a widget smaller than its thumb would hand
  // std::clamp reversed bounds.
  if (pixelMul_ <= 0) return;
  int v;
  if (horz_) {
    const int p = std::clamp(x - thumbW_ / 2, left_, right_);
    v = RoundEven(min_ + (p - left_) / pixelMul_);
  } else {
    // Half the thumb is taken off so that its middle follows the pointer. With 101 pixels of
    // travel and an 11 pixel thumb, y = 60 gives p = 55, 46 pixels up, value 58.
    const int p = std::clamp(y - thumbH_ / 2, top_, bot_);
    v = RoundEven(min_ + (bot_ - p) / pixelMul_);
  }
  v = std::clamp(v, min_, max_);
  if (v != val_) {
    val_ = v;
    ValueChanged();
  }
}

void TLkbmBmpSlider::ValueChanged() {
  if (OnValueChanged) OnValueChanged(this);
  repaint();
}

void TLkbmBmpSlider::paintEvent(QPaintEvent*) {
  if (!thumbs_ || thumbs_->Frames.empty()) return;
  QPainter p(this);
  if (bg_ && !bg_->Frames.empty()) p.drawImage(0, 0, bg_->Frames.front());
  else {
    // A groove of our own where no background list is given.
    p.setPen(QColor(20, 20, 20));
    p.setBrush(QColor(30, 30, 34));
    // The groove follows the path of the thumb's middle, so it starts and ends half a thumb inside
    // the widget.
    if (horz_) p.drawRect(QRect(thumbW_ / 2, height() / 2 - 2, width() - thumbW_, 3));
    else p.drawRect(QRect(width() / 2 - 2, thumbH_ / 2, 3, height() - thumbH_));
  }
  const int idx = std::clamp(thumbIndx_, 0, static_cast<int>(thumbs_->Frames.size()) - 1);
  p.drawImage(ThumbPos(), thumbs_->Frames[idx]);
}

void TLkbmBmpSlider::mousePressEvent(QMouseEvent* e) {
  if (!isEnabled()) return;
  if (e->button() == Qt::RightButton) {
    if (OnMouseDown) {
      OnMouseDown(e);
      return;
    }
    TakeDialogValue(RunBmpSliderEditDlg(this, OwnerHelpContext(this), val_, min_, max_, BmpEditCaption(min_, max_)));
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  if (OnMouseDown) OnMouseDown(e);
  // Set before TrackThumbTo, so that an owner asking Tracking() during the first change of a press
  // already gets true.
  tracking_ = true;
  if (maxThumbIndx_ >= 1) thumbIndx_ = 1;
  TrackThumbTo(e->position().toPoint().x(), e->position().toPoint().y());
  repaint();
}

void TLkbmBmpSlider::mouseMoveEvent(QMouseEvent* e) {
  if (tracking_) TrackThumbTo(e->position().toPoint().x(), e->position().toPoint().y());
}

// Releasing any button ends the drag, but only the left one is reported, after the slider's own
// state is reset.
void TLkbmBmpSlider::mouseReleaseEvent(QMouseEvent* e) {
  tracking_ = false;
  thumbIndx_ = 0;
  repaint();
  if (e->button() == Qt::LeftButton && OnMouseUp) OnMouseUp();
}

TLkbmBmpKnob::TLkbmBmpKnob(QWidget* parent) : QWidget(parent) { resize(30, 30); }

void TLkbmBmpKnob::SetImageList(const TFrameList* list) {
  frames_ = list;
  repaint();
}

int TLkbmBmpKnob::FrameIndex() const {
  if (!frames_ || frames_->AllocBy <= 0) return -1;
  const int n = frames_->AllocBy;
  // Spreads the range evenly over the frames. With 0..127 and 80 frames, value 100 gives 101 / 128
  // * 80 - 0.5 = 62.6, frame 63. The top value gives 79.5, which rounds to 80, so the clamp is
  // needed.
  const int idx = RoundEven(static_cast<double>(val_ - min_ + 1) / (max_ - min_ + 1) * n - 0.5);
  return std::clamp(idx, 0, n - 1);
}

void TLkbmBmpKnob::TrackKnobTo(QPoint p, QPoint c) {
  const double span = max_ - min_, halfSpan = span / 2;
  double v;
  // A pointer straight above or below would divide by zero. Above gives the middle of the range;
  // below, or exactly on the centre, gives the maximum.
  if (p.x() == c.x()) {
    v = p.y() < c.y() ? min_ + halfSpan : min_ + span;
  } else {
    double a = qRadiansToDegrees(std::atan(static_cast<double>(p.y() - c.y()) / (p.x() - c.x())));
    // The angle now runs from -180 to 180 with 0 straight up. The factor 1.1 reaches both ends of
    // the range about 16 degrees before the bottom. On 0..127 a pointer level with the centre
    // gives 98 on the right and 29 on the left.
    a += p.x() > c.x() ? 90 : -90;
    const double e = std::clamp(a * 1.1 + 180, 0.0, 360.0);
    v = e / 360 * span + min_;
  }
  const int iv = std::clamp(RoundEven(v), min_, max_);
  if (iv != val_) {
    val_ = iv;
    ValueChanged();
  }
}

void TLkbmBmpKnob::ValueChanged() {
  if (OnValueChanged) OnValueChanged(this);
  repaint();
}

void TLkbmBmpKnob::paintEvent(QPaintEvent*) {
  const int idx = FrameIndex();
  // AllocBy is set apart from the frames, so the index is checked against the images really there.
  if (idx < 0 || idx >= static_cast<int>(frames_->Frames.size())) return;
  QPainter p(this);
  p.drawImage(0, 0, frames_->Frames[idx]);
}

void TLkbmBmpKnob::mousePressEvent(QMouseEvent* e) {
  if (!isEnabled()) return;
  if (OnMouseDown) OnMouseDown(e);
  if (e->button() == Qt::RightButton) {
    TakeDialogValue(RunBmpKnobEditDlg(this, OwnerHelpContext(this), val_, min_, max_, BmpEditCaption(min_, max_)));
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  // The centre is taken once in screen coordinates, and later moves are mapped the same way, so a
  // drag can go on outside the knob.
  centreMpt_ = mapToGlobal(QPoint(kCircleCenterInt, kCircleCenterInt));
  tracking_ = true;
  // Comes before TrackKnobTo, so a listener hears of the press before the first value change.
  if (OnPress) OnPress(true);
  TrackKnobTo(mapToGlobal(e->position().toPoint()), centreMpt_);
}

void TLkbmBmpKnob::mouseMoveEvent(QMouseEvent* e) {
  if (tracking_) TrackKnobTo(mapToGlobal(e->position().toPoint()), centreMpt_);
}

void TLkbmBmpKnob::mouseReleaseEvent(QMouseEvent* e) {
  tracking_ = false;
  if (e->button() == Qt::LeftButton && OnPress) OnPress(false);
  repaint();
}

TLKBMSpeedButton::TLKBMSpeedButton(const QString& caption, QColor downColour, QWidget* parent)
    : QWidget(parent), caption_(caption), downColour_(downColour) {
  resize(22, 16);
}

void TLKBMSpeedButton::SetDown(bool d) {
  if (groupIndex_ == 0) d = false;
  if (d == down_) return;
  // In a group that must keep one button down, the down button can't be put up here; it goes up
  // when another one goes down and AnnounceToGroup clears it.
  if (down_ && !allowAllUp_) return;
  down_ = d;
  repaint();
  if (down_) AnnounceToGroup();
}

void TLKBMSpeedButton::SetGroupIndex(int g) {
  if (g == groupIndex_) return;
  groupIndex_ = g;
  if (groupIndex_ == 0 && down_) {
    down_ = false;
    repaint();
  }
  // The joining button passes its own AllowAllUp on to the group and, if it is down, releases the
  // others.
  AnnounceToGroup();
}

void TLKBMSpeedButton::SetAllowAllUp(bool allow) {
  if (allow == allowAllUp_) return;
  allowAllUp_ = allow;
  AnnounceToGroup();
}

void TLKBMSpeedButton::AnnounceToGroup() {
  if (groupIndex_ == 0 || !parentWidget()) return;
  for (QObject* o : parentWidget()->children()) {
    // The class has no Q_OBJECT macro, so qobject_cast can't recognise it; dynamic_cast does.
    auto* other = qobject_cast<QWidget*>(o) ? dynamic_cast<TLKBMSpeedButton*>(o) : nullptr;
    if (!other || other == this || other->groupIndex_ != groupIndex_) continue;
    other->allowAllUp_ = allowAllUp_;
    // Writes the field directly instead of calling SetDown, which would refuse when AllowAllUp is
    // false.
    if (other->down_ && down_) {
      other->down_ = false;
      other->repaint();
    }
  }
}

void TLKBMSpeedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect().adjusted(0, 0, -1, -1);
  const bool shown = ShowsDown();
  p.setPen(QColor(15, 15, 15));
  p.setBrush(!isEnabled() ? QColor(70, 70, 70) : shown ? downColour_ : QColor(120, 120, 128));
  p.drawRect(r);
  p.setPen(shown ? Qt::black : QColor(235, 235, 235));
  p.drawText(r, Qt::AlignCenter, caption_);
}

void TLKBMSpeedButton::mousePressEvent(QMouseEvent* e) {
  if (!isEnabled() || e->button() != Qt::LeftButton) return;
  dragging_ = true;
  heldInside_ = true;
  // A grouped button changes now, at the press.
  SetDown(!down_);
  repaint();
  if (OnMouseDown) OnMouseDown();
}

void TLKBMSpeedButton::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const QPoint at = e->position().toPoint();
  const bool inside = at.x() >= 0 && at.x() < width() && at.y() >= 0 && at.y() <= height();
  if (inside == heldInside_) return;
  heldInside_ = inside;
  repaint();
}

void TLKBMSpeedButton::mouseReleaseEvent(QMouseEvent* e) {
  if (!isEnabled() || e->button() != Qt::LeftButton) return;
  const bool wasDragging = dragging_;
  dragging_ = false;
  heldInside_ = false;
  repaint();
  // Runs last, with the drag state already cleared, so the handler can set the button again, as
  // the mixer strips do to show the stored state.
  if (wasDragging && rect().contains(e->position().toPoint()) && OnClick) OnClick();
}

}  // namespace vx
