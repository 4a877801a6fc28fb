/*
 * Provides two value controls: a frame whose child thumb slides along a groove, and a label whose
 * number changes by vertical dragging. The frame routes its thumb's mouse events into its own
 * handlers, where MoveTo turns a pixel position into a value and reports a change. Init must run
 * once the sizes are settled, since it fixes the travel and scale. The label adds up drag distance
 * and, where the platform allows, puts the pointer back after each move. SetVal redraws either
 * control without calling the owner.
 */
#include "core/ui/controls/slider_frames.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/ui/controls/pointer_move.h"
#include "core/ui/controls/value_edit_dialog.h"

namespace vx {

namespace {
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
// Left must be held without right or middle; further buttons make no difference.
bool OnlyLeft(Qt::MouseButtons b) { return (b & Qt::LeftButton) && !(b & (Qt::RightButton | Qt::MiddleButton)); }
}  // namespace

namespace {

// The thumb's picture: four frames (up, disabled, down, exclusive).
QImage ThumbGlyph(QSize size) {
  const int w = std::max(size.width(), 1), h = std::max(size.height(), 1);
  QImage g(w * 4, h, QImage::Format_ARGB32);
  g.fill(Qt::transparent);
  QPainter p(&g);
  const QColor faces[4] = {QColor(90, 130, 200), QColor(90, 90, 96), QColor(140, 180, 240), QColor(140, 180, 240)};
  for (int i = 0; i < 4; ++i) {
    p.setPen(Qt::black);
    p.setBrush(faces[i]);
    p.drawRect(QRect(i * w, 0, w - 1, h - 1));
  }
  return g;
}

}  // namespace

TBMPSliderFrame::TBMPSliderFrame(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  resize(130, 43);
  ThumbLKBMSpdBut = new TLKBMSpeedButton(this);
  ThumbLKBMSpdBut->setObjectName("ThumbLKBMSpdBut");
  ThumbLKBMSpdBut->SetFlat(true);
  ThumbLKBMSpdBut->SetGroupIndex(1);
  ThumbLKBMSpdBut->SetAllowAllUp(true);
  ThumbLKBMSpdBut->setCursor(Qt::PointingHandCursor);
  // Without tracking, moves with no button held would not arrive, and eventFilter could not put
  // the thumb up.
  ThumbLKBMSpdBut->setMouseTracking(true);
  ThumbLKBMSpdBut->installEventFilter(this);
  SetThumbSize(thumbSize_);
}

void TBMPSliderFrame::SetThumbSize(QSize s) {
  thumbSize_ = s;
  ThumbLKBMSpdBut->resize(s);
  ThumbLKBMSpdBut->SetGlyph(ThumbGlyph(s));
  // Four frames side by side whatever the thumb's shape.
  ThumbLKBMSpdBut->SetNumGlyphs(4);
  DrawThumbPos();
}

void TBMPSliderFrame::DrawThumbPos() {
  ThumbLKBMSpdBut->move(ThumbRect().topLeft());
  ThumbLKBMSpdBut->repaint();
}

// The thumb's mouse events are the frame's, in the frame's coordinates: a
// press takes the thumb down and drags it; a move with no drag puts it up.
bool TBMPSliderFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched != ThumbLKBMSpdBut) return QWidget::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseButtonDblClick)
    return QWidget::eventFilter(watched, event);
  auto* e = static_cast<QMouseEvent*>(event);
  const QPointF at = ThumbLKBMSpdBut->mapToParent(e->position());
  // A double click counts as a press, so the second of two quick clicks can start a drag too.
  QMouseEvent mapped(type == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : type, at, e->globalPosition(),
                     e->button(), e->buttons(), e->modifiers());
  if (mapped.type() == QEvent::MouseButtonPress) mousePressEvent(&mapped);
  else if (type == QEvent::MouseMove && !tracking_) ThumbLKBMSpdBut->SetDown(false);
  else if (type == QEvent::MouseMove) mouseMoveEvent(&mapped);
  else mouseReleaseEvent(&mapped);
  // Returning true keeps the button from handling the event itself as well.
  return true;
}

void TBMPSliderFrame::Init(int minVal, int maxVal, int val, std::function<void()> exitTrackNameEditing,
                           std::function<void(int)> valChange) {
  change_ = nullptr;
  exit_ = std::move(exitTrackNameEditing);
  horz_ = width() > height();
  lo_ = 0;
  // A frame 130 wide with a thumb of 30 has 100 pixels of travel; for 0..50 that makes 2 pixels a
  // step. Later size changes do not update these fields, so they need another Init.
  hi_ = horz_ ? width() - thumbSize_.width() : height() - thumbSize_.height();
  // A zero range would divide by zero: it keeps the thumb at the start.
  pixelMul_ = maxVal != minVal ? static_cast<double>(hi_ - lo_) / (maxVal - minVal) : 0.0;
  min_ = minVal;
  max_ = maxVal;
  val_ = val;
  change_ = std::move(valChange);
  DrawThumbPos();
}

void TBMPSliderFrame::SetVal(int v) {
  val_ = std::clamp(v, min_, max_);
  DrawThumbPos();
}

QRect TBMPSliderFrame::ThumbRect() const {
  // With 2 pixels a step from 0, value 20 lies 40 pixels along. A vertical frame subtracts the
  // offset from hi_, which puts the maximum at the top.
  const int off = RoundEven((val_ - min_) * pixelMul_);
  if (horz_) return QRect(lo_ + off, (height() - thumbSize_.height()) / 2, thumbSize_.width(), thumbSize_.height());
  return QRect((width() - thumbSize_.width()) / 2, hi_ - off, thumbSize_.width(), thumbSize_.height());
}

void TBMPSliderFrame::paintEvent(QPaintEvent*) {
  // The background picture: a groove along the travel; the thumb is a child.
  QPainter p(this);
  p.fillRect(rect(), QColor(44, 46, 52));
  p.setPen(QColor(20, 20, 20));
  if (horz_) p.drawLine(2, height() / 2, width() - 3, height() / 2);
  else p.drawLine(width() / 2, 2, width() / 2, height() - 3);
}

// The thumb goes to pos (its left or top edge) and the value follows it.
void TBMPSliderFrame::MoveTo(int pos) {
  pos = std::clamp(pos, lo_, hi_);
  if (horz_) ThumbLKBMSpdBut->move(pos, ThumbLKBMSpdBut->y());
  else ThumbLKBMSpdBut->move(ThumbLKBMSpdBut->x(), pos);
  // At 2 pixels a step, pixel 41 gives 20.5, which rounds to 20. The thumb stays on the pixel it
  // was dragged to, not on the 40 that ThumbRect would give.
  const double steps = pixelMul_ > 0 ? (horz_ ? pos - lo_ : hi_ - pos) / pixelMul_ : 0.0;
  const int v = std::clamp(RoundEven(min_ + steps), min_, max_);
  if (v != val_) {
    // Stored first, so a callback that reads the value sees the new one.
    val_ = v;
    if (change_) change_(v);
  }
  ThumbLKBMSpdBut->repaint();
}

void TBMPSliderFrame::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::RightButton) {
    if (exit_) exit_();
    if (OnRightClick) OnRightClick();
    return;
  }
  if (ThumbLKBMSpdBut->geometry().contains(at)) {
    if (!OnlyLeft(e->buttons())) return;
    if (exit_) exit_();
    ThumbLKBMSpdBut->SetDown(true);
    tracking_ = true;
    ThumbLKBMSpdBut->repaint();
    return;
  }
  // A press on the background jumps the thumb's centre there.
  if (exit_) exit_();
  // tracking_ stays off here, so moving on with the button held does not drag the thumb.
  MoveTo(horz_ ? at.x() - thumbSize_.width() / 2 : at.y() - thumbSize_.height() / 2);
}

void TBMPSliderFrame::mouseMoveEvent(QMouseEvent* e) {
  if (!tracking_) return;
  ThumbLKBMSpdBut->SetDown(true);
  const QPoint at = e->position().toPoint();
  MoveTo(horz_ ? at.x() - thumbSize_.width() / 2 : at.y() - thumbSize_.height() / 2);
}

void TBMPSliderFrame::mouseReleaseEvent(QMouseEvent* e) {
  if (!tracking_) return;
  tracking_ = false;
  // Only a release that still holds the left button alone decides the
  // thumb's state; an ordinary one leaves it down until the next move.
  if (OnlyLeft(e->buttons())) ThumbLKBMSpdBut->SetDown(ThumbLKBMSpdBut->geometry().contains(e->position().toPoint()));
  ThumbLKBMSpdBut->repaint();
  if (e->button() == Qt::LeftButton && OnThumbReleased) OnThumbReleased();
}

TLkbmTextSlider::TLkbmTextSlider(QWidget* parent) : QLabel(parent) {
  resize(33, 14);
  setAlignment(Qt::AlignCenter);
  setCursor(Qt::PointingHandCursor);
  setAutoFillBackground(false);
  DrawTextSliderValue();
}

void TLkbmTextSlider::DrawTextSliderValue() {
  setText(QString::number(val_));
  repaint();
}

void TLkbmTextSlider::SetVal(int v) {
  val_ = std::clamp(v, min_, max_);
  DrawTextSliderValue();
}

// The setter rules of the picture controls: Max stays above Min.
void TLkbmTextSlider::SetMin(int v) {
  min_ = v;
  // Done before SetVal, whose std::clamp needs min_ to be no greater than max_. SetMin(100) with a
  // maximum of 100 raises the maximum to 101.
  if (v >= max_) max_ = v + 1;
  if (val_ < min_) SetVal(min_);
}

void TLkbmTextSlider::SetMax(int v) {
  max_ = v;
  if (min_ >= v) min_ = v - 1;
  if (val_ > max_) SetVal(max_);
}

void TLkbmTextSlider::ValueChanged() {
  // The owner is called before the redraw, so a value it corrects in the callback is the one
  // shown.
  if (OnValueChanged) OnValueChanged(this);
  DrawTextSliderValue();
}

QPoint TLkbmTextSlider::Anchor() const { return mapToGlobal(QPoint(width() + 4, height() / 2)); }

void TLkbmTextSlider::mousePressEvent(QMouseEvent* e) {
  if (!isEnabled()) return;
  if (OnPress) OnPress();
  if (e->button() == Qt::RightButton) {
    const QString caption = TextSliderEditCaption(min_, max_);
    const int v = RunEditDialog ? RunEditDialog(val_, min_, max_, caption)
                                : RunTextSliderEditDlg(this, OwnerHelpContext(this), val_, min_, max_, caption);
    if (v != val_) {
      val_ = v;
      ValueChanged();
    }
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  tracking_ = true;
  // The up-down cursor while dragging; the saved one comes back at the release.
  savedCursor_ = cursor();
  setCursor(Qt::SizeVerCursor);
  mouseYDistance_ = 0;
  // Distance is measured from where the pointer now is: the anchor if it could be moved there,
  // else its real position.
  lastY_ = MovePointerTo(Anchor()) ? Anchor().y() : e->globalPosition().toPoint().y();
  savedFill_ = autoFillBackground();
  savedPalette_ = palette();
  // The label normally fills no background, so the swapped colours need the fill turned on to be
  // seen.
  setAutoFillBackground(true);
  QPalette p = palette();
  const QColor fg = p.color(QPalette::WindowText), bg = p.color(QPalette::Window);
  p.setColor(QPalette::WindowText, bg);
  p.setColor(QPalette::Window, fg);
  setPalette(p);
  repaint();
}

void TLkbmTextSlider::mouseMoveEvent(QMouseEvent* e) {
  if (!tracking_) return;
  const int y = e->globalPosition().toPoint().y();
  // Upward movement counts as positive. A move event that comes from putting the pointer back
  // reads the anchor's own height and so adds nothing.
  mouseYDistance_ += lastY_ - y;
  lastY_ = MovePointerTo(Anchor()) ? Anchor().y() : y;
  if (mouseYDistance_ >= 4 || mouseYDistance_ <= -4) {
    const int q = mouseYDistance_ / 4;
    // Four pixels make one step and the rest is kept: 6 up gives 1 and leaves 2, 6 down gives -1
    // and leaves -2. Steps past a limit are used up as well, so no surplus has to be undone when
    // the drag turns back.
    mouseYDistance_ -= 4 * q;
    const int v = std::clamp(val_ + q, min_, max_);
    if (v != val_) {
      val_ = v;
      ValueChanged();
    }
  }
}

void TLkbmTextSlider::mouseReleaseEvent(QMouseEvent* e) {
  if (!tracking_) return;
  // Each step was reported by the move that made it, so the end of a drag reports nothing.
  tracking_ = false;
  if (e->button() == Qt::LeftButton) {
    setCursor(savedCursor_);
    setPalette(savedPalette_);
    setAutoFillBackground(savedFill_);
    repaint();
  }
}

}  // namespace vx
