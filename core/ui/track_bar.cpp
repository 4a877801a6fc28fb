/*
 * Implements a slider that either paints and tracks the mouse itself or leaves both to QSlider,
 * asking OwnLook at each event. Its geometry is worked out for a vertical bar from the sizes
 * across and along the axis; painting swaps the axes for a horizontal one. ThumbRect turns the
 * value into a position and ValueAt turns a position back, so both must use the same travel and
 * direction. Press, move and release share QSlider's slider-down flag as the sign of a drag.
 */
#include "core/ui/track_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <cmath>

#include "core/ui/vx_form.h"

namespace vx {

namespace {

const QColor kSilver(192, 192, 192);
const QColor kGray(128, 128, 128);  // the gray stock brush and the 3-D shadow
const QColor kDarkShadow(64, 64, 64);
const QColor kLight(223, 223, 223);
const QColor kHighlight(255, 255, 255);

// Rounds down for negative numbers too, where plain integer division rounds toward zero: -3 / 2
// gives -2, not -1.
int FloorDiv(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

// One-pixel frame inside r: top and left in tl, bottom and right in br.
void EdgeLines(QPainter& p, const QRect& r, const QColor& tl, const QColor& br) {
  if (r.width() <= 0 || r.height() <= 0) return;
  const int l = r.left(), t = r.top(), rr = r.left() + r.width() - 1, b = r.top() + r.height() - 1;
  p.setPen(tl);
  p.drawLine(l, t, rr, t);
  p.drawLine(l, t, l, b);
  // Drawn second, so this colour takes the top-right and bottom-left corner pixels that both pairs
  // of lines share.
  p.setPen(br);
  p.drawLine(l, b, rr, b);
  p.drawLine(rr, t, rr, b);
}

}  // namespace

void DrawTrackBarTicks(QPainter& p, const QRect& channel, int count, bool whitePen, int space) {
  p.save();
  p.setPen(whitePen ? QColor(Qt::white) : QColor(Qt::black));
  // Half the free space on one side, less a pixel: space 20 gives ticks reaching 9 pixels out. At
  // 3 or less nothing is left and tickPair draws nothing.
  const int len = FloorDiv(space, 2) - 1;
  const int left = channel.left();
  const int right = channel.left() + channel.width();
  int top = channel.top();
  int bottom = channel.top() + channel.height();
  const int h = bottom - top + 1;
  // The end ticks move in by a twentieth. A channel from 0 to 99 has h = 100, so they stand at 5
  // and 94.
  top += h / 20;
  bottom -= h / 20;
  auto tickPair = [&](int y) {
    if (len <= 0) return;
    p.drawLine(left - 1, y, left - len, y);
    p.drawLine(right + 1, y, right + len, y);
  };
  tickPair(top);
  tickPair(bottom);
  if (count > 0) {
    // The step comes from the full height, not the shortened one. With h = 100 and count 10 it is
    // 9, putting the inner ticks at 14 to 86.
    const int step = h / (count + 1);
    for (int i = 1; i <= count - 1; ++i) tickPair(top + i * step);
  }
  p.restore();
}

TVXTrackBar::TVXTrackBar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

namespace {
constexpr const char* kFormControlArea = "vxFormControlArea";
}

void MarkAsFormControlArea(QWidget* area) { area->setProperty(kFormControlArea, true); }

// Looks up two levels at most: a marked container counts only when it stands directly on the form.
// A bar without a parent is a plain slider.
bool TVXTrackBar::OwnLook() const {
  const QWidget* p = parentWidget();
  if (!p) return false;
  if (qobject_cast<const TVXForm*>(p)) return true;
  return p->property(kFormControlArea).toBool() && qobject_cast<const TVXForm*>(p->parentWidget());
}

int TVXTrackBar::Across() const { return orientation() == Qt::Vertical ? width() : height(); }
int TVXTrackBar::Along() const { return orientation() == Qt::Vertical ? height() : width(); }

bool TVXTrackBar::UpsideDown() const {
  // As QSlider: a vertical bar has its maximum at the top unless inverted.
  return orientation() == Qt::Vertical ? !invertedAppearance() : invertedAppearance();
}

// Starts and ends half a thumb from the bar's ends. A bar 30 wide and 200 high gets x 7, y 5,
// width 15 and height 190.
QRect TVXTrackBar::ChannelRect() const {
  const int w = Across() / 2;
  const int half = ThumbLength / 2;
  return QRect((Across() - w) / 2, half, w, std::max(0, Along() - 2 * half));
}

QRect TVXTrackBar::ThumbRect() const {
  const QRect ch = ChannelRect();
  // Two pixels wider than the channel on each side and at least 10, but never wider than the bar:
  // channel 15 in a bar of 30 gives 19.
  const int tw = std::min(Across(), std::max(ch.width() + 4, 10));
  const int pos = QStyle::sliderPositionFromValue(minimum(), maximum(), value(),
                                                  std::max(0, Along() - ThumbLength), UpsideDown());
  return QRect((Across() - tw) / 2, pos, tw, ThumbLength);
}

// Subtracting half a thumb puts the thumb's middle under the pointer. Points beyond either end
// give the minimum or maximum; on an ordinary vertical bar y 5 or less is the maximum.
int TVXTrackBar::ValueAt(int along) const {
  return QStyle::sliderValueFromPosition(minimum(), maximum(), along - ThumbLength / 2,
                                         std::max(0, Along() - ThumbLength), UpsideDown());
}

void TVXTrackBar::paintEvent(QPaintEvent* event) {
  if (!OwnLook()) {
    QSlider::paintEvent(event);
    return;
  }
  QPainter p(this);
  // This matrix swaps x and y, so (3, 50) is painted at (50, 3) and the vertical drawing below
  // serves both directions.
  if (orientation() == Qt::Horizontal) p.setTransform(QTransform(0, 1, 1, 0, 0, 0));

  // The channel: silver, tick marks, a sunken groove narrowed to its middle.
  const QRect ch = ChannelRect();
  p.fillRect(ch, kSilver);
  // An unset interval is 0 and would divide by zero below. A range of 0 to 100 with interval 10
  // gives count 10.
  const int freq = tickInterval() > 0 ? tickInterval() : 1;
  const int count = static_cast<int>(std::nearbyint(static_cast<double>(maximum() - minimum()) / freq));
  DrawTrackBarTicks(p, ch, count, false, Across() - ch.width());
  // A channel 15 wide loses 6 on each side, leaving a groove of 3.
  const int narrow = static_cast<int>(std::floor(ch.width() / 2.4));
  QRect groove(ch.left() + narrow, ch.top() + 2, ch.width() - 2 * narrow, ch.height() - 4);
  EdgeLines(p, groove, kDarkShadow, kLight);

  // The thumb: gray, raised edge, black face inset by 4.
  const QRect th = ThumbRect();
  p.fillRect(th, kGray);
  EdgeLines(p, th, kLight, kDarkShadow);
  EdgeLines(p, th.adjusted(1, 1, -1, -1), kHighlight, kGray);
  p.fillRect(th.adjusted(4, 4, -4, -4), Qt::black);
}

void TVXTrackBar::mousePressEvent(QMouseEvent* event) {
  if (!OwnLook() || event->button() != Qt::LeftButton) {
    QSlider::mousePressEvent(event);
    return;
  }
  const QPoint pt = event->position().toPoint();
  // Set before the value, so the change already counts as part of a drag; the move and release
  // handlers depend on this flag.
  setSliderDown(true);
  setValue(ValueAt(orientation() == Qt::Vertical ? pt.y() : pt.x()));
  event->accept();
}

void TVXTrackBar::mouseMoveEvent(QMouseEvent* event) {
  // Moves without a press taken here go to QSlider.
  if (!OwnLook() || !isSliderDown()) {
    QSlider::mouseMoveEvent(event);
    return;
  }
  const QPoint pt = event->position().toPoint();
  setValue(ValueAt(orientation() == Qt::Vertical ? pt.y() : pt.x()));
  event->accept();
}

void TVXTrackBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!OwnLook() || !isSliderDown()) {
    QSlider::mouseReleaseEvent(event);
    return;
  }
  setSliderDown(false);
  event->accept();
}

}  // namespace vx
