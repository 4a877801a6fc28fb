/*
 * Draws the mixer's frame images and implements the widgets that show them: slider, knob, strip
 * background, vertical label and picture button. Frame lists are built on first use and shared,
 * and the controls hold only pointers to them. In the slider and knob a mouse position becomes a
 * value, and a changed value fires the event and then repaints; values set from code are clamped
 * and redrawn without an event. Slider painting and tracking both rest on geometry that has to be
 * recomputed after a change of size, thumb list or range. Buttons with the same group index under
 * one parent coordinate by writing each other's state directly.
 */
#include "core/ui/controls/bmp_controls.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "core/ui/controls/value_edit_dialog.h"

namespace vx {

namespace {

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// Slider and knob round through this one function, so positions and values agree on ties.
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
    // The sine is subtracted below because y grows downwards on the image. Frame 0 at 210 degrees
    // ends near (6.3, 20); frame 79 at -90 degrees ends at (15, 25), straight below the centre.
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
    // Frame 0 is the normal face and frame 1 the lighter pressed one, the index the slider
    // switches to while it is held.
    p.setBrush(i ? colour.lighter(140) : colour);
    p.drawRoundedRect(QRect(0, 0, size.width() - 1, size.height() - 1), 2, 2);
    p.setPen(QColor(240, 240, 240));
    // The grip line runs along the thumb's longer side: a 20x11 thumb gets a horizontal line at y
    // 5 from x 2 to 17, a 9x14 thumb a vertical one at x 4.
    if (size.height() < size.width()) p.drawLine(2, size.height() / 2, size.width() - 3, size.height() / 2);
    else p.drawLine(size.width() / 2, 2, size.width() / 2, size.height() - 3);
    // The painter has to finish before the image's pixels are written directly.
    p.end();
    // The bottom-left pixel is the key colour the slider leaves undrawn.
    img.setPixel(0, size.height() - 1, qRgba(0, 0, 0, 0));
    l.Frames.push_back(img);
  }
  return l;
}

TFrameList MakeBackgroundFrames() {
  TFrameList l;
  // Has to equal the number of shades below, since the backer derives its highest frame index from
  // AllocBy.
  l.AllocBy = 6;
  const QColor shades[6] = {QColor(52, 54, 60),  QColor(64, 70, 86),  QColor(80, 92, 120),
                            QColor(60, 60, 60),  QColor(90, 60, 60),  QColor(60, 90, 60)};
  for (const QColor& c : shades) {
    QImage img(50, 331, QImage::Format_ARGB32);
    img.fill(c);
    l.Frames.push_back(img);
  }
  return l;
}

// A bus strip's background: a plain face with the captions of its knobs,
// which are pictures and so never translated.
TFrameList MakeBusBackgroundFrames(QSize size, std::vector<QColor> faces,
                                   std::vector<std::pair<int, const char*>> captions) {
  TFrameList l;
  l.AllocBy = static_cast<int>(faces.size());
  for (const QColor& face : faces) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(face);
    QPainter p(&img);
    p.setPen(face.darker(150));
    // A one-pixel outline reaches one pixel past the rectangle's size, so the size is reduced by
    // one to keep the right and bottom edges on the image.
    p.drawRect(QRect(QPoint(0, 0), size - QSize(1, 1)));
    p.setPen(QColor(200, 200, 200));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(9);
    p.setFont(f);
    // The number in each pair is the top of a 12-pixel-high box, not the text's baseline; the
    // caption is centred in that box across the full width.
    for (const auto& [y, text] : captions) p.drawText(QRect(0, y, size.width(), 12), Qt::AlignCenter, text);
    l.Frames.push_back(img);
  }
  return l;
}

}  // namespace

const TFrameList& AuxStripBackgroundFrames() {
  // Built at the first call and kept for the rest of the run, so a control may hold the returned
  // address. This also delays the font and image work until a strip needs it.
  static const TFrameList l =
      MakeBusBackgroundFrames(QSize(36, 150), {QColor(58, 64, 78), QColor(70, 78, 96)}, {{20, "Send"}, {64, "Ret"}});
  return l;
}
const TFrameList& MasterStripBackgroundFrames() {
  static const TFrameList l = MakeBusBackgroundFrames(QSize(36, 160), {QColor(70, 62, 56)}, {});
  return l;
}

const TFrameList& AllStripBackgroundFrames() {
  static const TFrameList l = MakeBusBackgroundFrames(QSize(41, 349), {QColor(40, 42, 48)},
                                                      {{2, "Rvb"}, {46, "Cho"}, {90, "Pan"}, {330, "Vol"}});
  return l;
}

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
// Returns the groove for one pair of slider and thumb sizes, drawing it at the first request and
// finding it by those four numbers afterwards.
const TFrameList& SliderGrooveFrames(QSize size, QSize thumb) {
  static std::map<std::tuple<int, int, int, int>, TFrameList> drawn;
  const auto k = std::make_tuple(size.width(), size.height(), thumb.width(), thumb.height());
  auto it = drawn.find(k);
  if (it != drawn.end()) return it->second;
  TFrameList l;
  l.AllocBy = 1;
  // An image without width or height cannot be painted on, so an empty slider size is raised to at
  // least 1x1.
  QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setPen(QColor(20, 20, 20));
  p.setBrush(QColor(30, 30, 34));
  // The groove starts half a thumb in and is one thumb shorter than the slider, so it follows the
  // path of the thumb's centre. A 20x95 slider with a 20x11 thumb gets a groove from y 5, 84 high.
  // Equal sides count as vertical, as they do in RecalcThumbGeometry.
  if (size.width() > size.height())
    p.drawRect(QRect(thumb.width() / 2, size.height() / 2 - 2, size.width() - thumb.width(), 3));
  else
    p.drawRect(QRect(size.width() / 2 - 2, thumb.height() / 2, 3, size.height() - thumb.height()));
  p.end();
  l.Frames.push_back(img);
  if (drawn.size() > 256) drawn.clear();
  return drawn.emplace(k, std::move(l)).first->second;
}

const TFrameList& StripBackgroundFrames() {
  static const TFrameList l = MakeBackgroundFrames();
  return l;
}

// Clamps into the range and redraws even when the value is unchanged. ValueChanged is not called,
// so an owner can set a value from inside its own OnValueChanged handler without starting a loop.
void TValuedControl::SetVal(int v) {
  val_ = std::clamp(v, min_, max_);
  Redraw();
}

void TValuedControl::SetMin(int v) {
  min_ = v;
  // Max is pushed up so the range keeps at least one step, which the clamp and the divisions
  // elsewhere rely on. From 0..127 with value 100, SetMin(200) gives 200..201 and value 200.
  if (v >= max_) max_ = v + 1;
  if (val_ < min_) SetVal(min_);
  RangeChanged();
}

void TValuedControl::SetMax(int v) {
  max_ = v;
  // The mirror of SetMin: from 0..127 with value 100, SetMax(-5) gives -6..-5 and value -5.
  if (min_ >= v) min_ = v - 1;
  if (val_ > max_) SetVal(max_);
  RangeChanged();
}

TLkbmBmpSlider::TLkbmBmpSlider(QWidget* parent) : QWidget(parent) {
  resize(20, 95);
  RecalcThumbGeometry();
}

// Keeps the pointer, so the list has to outlive its use here. The geometry comes before the
// repaint because the thumb's size decides how far it can travel.
void TLkbmBmpSlider::SetThumbImageList(const TFrameList* list) {
  thumbs_ = list;
  RecalcThumbGeometry();
  repaint();
}

void TLkbmBmpSlider::SetBGImageList(const TFrameList* list) {
  bg_ = list;
  // With the groove background switched on, this call replaces the list just set by the groove.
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

// Derives orientation, thumb limits and pixels per value step from the widget size, thumb frame
// and range. A vertical 95-pixel slider with an 11-pixel-high thumb has 84 pixels of travel, so
// 0..127 gives about 0.66 pixels a step. ThumbPos, TrackThumbTo and painting read these fields
// without checking that they are current.
void TLkbmBmpSlider::RecalcThumbGeometry() {
  if (thumbs_ && !thumbs_->Frames.empty()) {
    thumbW_ = thumbs_->Size().width();
    thumbH_ = thumbs_->Size().height();
    maxThumbIndx_ = thumbs_->AllocBy - 1;
  } else {
    // Without frames the thumb counts as high as the slider: a vertical one then has no travel,
    // and TrackThumbTo ignores the mouse.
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
  // Comes last because the groove depends on the thumb size settled above; it also makes the
  // background follow each resize.
  if (groove_) bg_ = &SliderGrooveFrames(size(), QSize(thumbW_, thumbH_));
}

QPoint TLkbmBmpSlider::ThumbPos() const {
  const int off = RoundEven((val_ - min_) * pixelMul_);
  // A vertical slider has its minimum at the bottom, so the offset is taken off bot_. With 84
  // pixels of travel and range 0..127, value 100 is 66 pixels up, at y 18.
  return horz_ ? QPoint(left_ + off, top_) : QPoint(left_, bot_ - off);
}

// The inverse of ThumbPos: turns a point in the widget into a value and reports it only if it
// differs from the current one.
void TLkbmBmpSlider::TrackThumbTo(int x, int y) {
  // Zero means no travel or no range, negative a thumb larger than the slider. Going on would
  // divide by zero or clamp between reversed limits.
  if (pixelMul_ <= 0) return;
  int v;
  if (horz_) {
    const int p = std::clamp(x - thumbW_ / 2, left_, right_);
    v = RoundEven(min_ + (p - left_) / pixelMul_);
  } else {
    // Half the thumb is subtracted so that its centre goes under the pointer. With an 11-pixel
    // thumb, 84 pixels of travel and range 0..127, y 30 gives top edge 25 and value 89.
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
  // The handler runs before the repaint, so a value it corrects through SetVal is the one finally
  // shown.
  if (OnValueChanged) OnValueChanged(this);
  repaint();
}

void TLkbmBmpSlider::paintEvent(QPaintEvent*) {
  if (!thumbs_ || thumbs_->Frames.empty() || thumbW_ <= 0 || thumbH_ <= 0) return;
  // The pressed index can outlast a change of list, so it is limited to the frames that exist.
  const int idx = std::clamp(thumbIndx_, 0, static_cast<int>(thumbs_->Frames.size()) - 1);
  // The thumb's key colour is its bottom-left pixel: the picture is filled
  // with it and the thumb's pixels of that colour are not drawn.
  QImage thumb = thumbs_->Frames[static_cast<size_t>(idx)].convertToFormat(QImage::Format_ARGB32);
  const QRgb key = thumb.pixel(0, thumb.height() - 1);
  for (int y = 0; y < thumb.height(); ++y)
    for (int x = 0; x < thumb.width(); ++x)
      if (thumb.pixel(x, y) == key) thumb.setPixel(x, y, qRgba(0, 0, 0, 0));
  const bool withBg = bg_ && !bg_->Frames.empty();
  // With a background the picture takes that image's size rather than the widget's, and it is
  // drawn unscaled at the top left.
  QImage picture(withBg ? bg_->Size() : size(), QImage::Format_ARGB32);
  if (picture.isNull()) return;
  picture.fill(QColor::fromRgba(key));
  QPainter pp(&picture);
  if (withBg) pp.drawImage(0, 0, bg_->Frames.front());
  pp.drawImage(ThumbPos(), thumb);
  pp.end();
  // A transparent picture lets its bottom-left pixel's colour through.
  if (transparent_) {
    // Read after the thumb is drawn. At its minimum a full-width vertical thumb reaches this
    // corner, but its own corner pixel was cleared above, so the background's colour is still the
    // one found here.
    const QRgb see = picture.pixel(0, picture.height() - 1);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (picture.pixel(x, y) == see) picture.setPixel(x, y, qRgba(0, 0, 0, 0));
  }
  QPainter p(this);
  p.drawImage(0, 0, picture);
}

void TLkbmBmpSlider::SetTransparent(bool t) {
  if (t == transparent_) return;
  transparent_ = t;
  repaint();
}

void TLkbmBmpSlider::SetGrooveBackground(bool on) {
  groove_ = on;
  RecalcThumbGeometry();
  repaint();
}

void TLkbmBmpSlider::mousePressEvent(QMouseEvent* e) {
  if (!isEnabled()) return;
  if (e->button() == Qt::RightButton) {
    // An owner's handler takes the right press over completely. Without one the dialog opens, and
    // its result goes through TakeDialogValue, which fires the event if the value differs.
    if (OnMouseDown) {
      OnMouseDown(e);
      return;
    }
    TakeDialogValue(RunBmpSliderEditDlg(this, OwnerHelpContext(this), val_, min_, max_, BmpEditCaption(min_, max_)));
    return;
  }
  if (e->button() != Qt::LeftButton) {
    if (OnMouseDown) OnMouseDown(e);
    return;
  }
  // Set before the owner's handler and the jump, so callbacks from either already see Tracking()
  // as true.
  tracking_ = true;
  // A list with a single frame has no pressed picture, so the index stays 0.
  if (maxThumbIndx_ >= 1) thumbIndx_ = 1;
  if (OnMouseDown) OnMouseDown(e);
  // The press point is handled as a move: the thumb jumps to it.
  TrackThumbTo(e->position().toPoint().x(), e->position().toPoint().y());
  // TrackThumbTo repaints only when the value changes; the pressed frame has to appear even when
  // it does not.
  repaint();
}

void TLkbmBmpSlider::mouseMoveEvent(QMouseEvent* e) {
  if (tracking_) TrackThumbTo(e->position().toPoint().x(), e->position().toPoint().y());
}

void TLkbmBmpSlider::mouseReleaseEvent(QMouseEvent* e) {
  // The release of whichever button ends the drag and brings back the normal thumb, but OnMouseUp
  // answers the left button alone.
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

// Spreads the max - min + 1 possible values evenly over the frames. With 0..127 and 80 frames,
// value 0 gives 0.125 and frame 0, value 100 gives 62.625 and frame 63, and value 127 gives 79.5,
// which rounds to 80 and is clamped to 79.
int TLkbmBmpKnob::FrameIndex() const {
  if (!frames_ || frames_->AllocBy <= 0) return -1;
  const int n = frames_->AllocBy;
  const int idx = RoundEven(static_cast<double>(val_ - min_ + 1) / (max_ - min_ + 1) * n - 0.5);
  return std::clamp(idx, 0, n - 1);
}

// Turns the pointer's direction from the centre into a value; the distance does not matter. Both
// points have to be in the same coordinate system.
void TLkbmBmpKnob::TrackKnobTo(QPoint p, QPoint c) {
  const double span = max_ - min_, halfSpan = span / 2;
  double v;
  if (p.x() == c.x()) {
    // Straight above or below would divide by zero in the arctangent. Above is the middle of the
    // range; below, or exactly on the centre, is the maximum.
    v = p.y() < c.y() ? min_ + halfSpan : min_ + span;
  } else {
    double a = qRadiansToDegrees(std::atan(static_cast<double>(p.y() - c.y()) / (p.x() - c.x())));
    // Shifts the arctangent to an angle clockwise from the top, -180 to 180. The factor 1.1 makes
    // the ends arrive at about 164 degrees either way, leaving a dead zone at the bottom. Pointing
    // right gives 90, then 279 of 360, which is value 98 in 0..127; pointing left gives 81 and
    // value 29.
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
  // FrameIndex counts by AllocBy, which may exceed the frames actually present. Its -1 also covers
  // a missing list, so this test has to precede the access below.
  if (idx < 0 || idx >= static_cast<int>(frames_->Frames.size())) return;
  QPainter p(this);
  p.drawImage(0, 0, frames_->Frames[idx]);
}

void TLkbmBmpKnob::mousePressEvent(QMouseEvent* e) {
  if (!isEnabled()) return;
  // Unlike the slider's, this handler does not replace the dialog: it runs for each button, and a
  // right press then opens the dialog as well.
  if (OnMouseDown) OnMouseDown(e);
  if (e->button() == Qt::RightButton) {
    TakeDialogValue(RunBmpKnobEditDlg(this, OwnerHelpContext(this), val_, min_, max_, BmpEditCaption(min_, max_)));
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  // The centre is fixed in screen coordinates at the press, so a drag keeps its reference point
  // even if the knob moves under the pointer.
  centreMpt_ = mapToGlobal(QPoint(kCircleCenterInt, kCircleCenterInt));
  tracking_ = true;
  // Sent before the first tracking step, so the owner learns of the press before a value change it
  // causes.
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

TLkbmBmpBacker::TLkbmBmpBacker(QWidget* parent) : QWidget(parent) {
  // Replaces the base defaults of 0..127 and 100, so that a new backer asks for frame 0.
  min_ = 0;
  max_ = 6;
  val_ = 0;
  resize(50, 331);
}

void TLkbmBmpBacker::SetBGImageList(const TFrameList* list) {
  bg_ = list;
  // The highest index has to be current before Redraw, which checks the value against it.
  RecountBgImages();
  Redraw();
}

void TLkbmBmpBacker::SetBackerWidth(int w) {
  resize(w, height());
  RecountBgImages();
}

void TLkbmBmpBacker::SetBackerHeight(int h) {
  resize(width(), h);
  RecountBgImages();
}

void TLkbmBmpBacker::RecountBgImages() { maxIndx_ = bg_ ? bg_->AllocBy - 1 : -1; }

void TLkbmBmpBacker::Redraw() {
  // A value without a frame keeps the picture shown before.
  if (!bg_ || val_ < 0 || val_ > maxIndx_ || val_ >= static_cast<int>(bg_->Frames.size())) return;
  shown_ = val_;
  repaint();
}

void TLkbmBmpBacker::paintEvent(QPaintEvent*) {
  // Tested again because shown_ can stem from an earlier, longer list: Redraw leaves it alone when
  // the new list has no frame for the value.
  if (!bg_ || shown_ < 0 || shown_ >= static_cast<int>(bg_->Frames.size())) return;
  QPainter p(this);
  const QImage& img = bg_->Frames[static_cast<size_t>(shown_)];
  if (height() <= img.height()) {
    p.drawImage(0, 0, img);
    return;
  }
  // Taller than its picture: the picture's foot stays at the bottom and the
  // row above the foot fills the room between.
  const int foot = std::min(24, img.height() / 4);
  const int body = img.height() - foot;
  p.drawImage(QPoint(0, 0), img, QRect(0, 0, img.width(), body));
  p.drawImage(QRect(0, body, img.width(), height() - img.height()), img, QRect(0, body - 1, img.width(), 1));
  p.drawImage(QPoint(0, height() - foot), img, QRect(0, body, img.width(), foot));
}

TLkbmVertLabel::TLkbmVertLabel(QWidget* parent) : QLabel(parent) {
  resize(12, 80);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(false);
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(10);
  setFont(f);
}

void TLkbmVertLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  // Turned a quarter left about the left-bottom corner: the text runs up
  // from there and its lines grow to the right.
  p.translate(0, height());
  p.rotate(-90);
  // Width and height change places because the turned x axis runs along the widget's height.
  const QRect r(0, 0, height(), width());
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
  if (isEnabled()) {
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, flags, text());
    return;
  }
  // One pixel right and down on the screen is one up and one right here.
  p.setPen(palette().color(QPalette::Light));
  p.drawText(r.translated(-1, 1), flags, text());
  p.setPen(palette().color(QPalette::Dark));
  p.drawText(r, flags, text());
}

TLKBMSpeedButton::TLKBMSpeedButton(QWidget* parent) : QWidget(parent) {
  resize(23, 22);
  // Makes Qt repaint the widget when the pointer enters or leaves.
  setAttribute(Qt::WA_Hover);
}

TLKBMSpeedButton::TLKBMSpeedButton(const QString& caption, QColor downColour, QWidget* parent)
    : QWidget(parent), downColour_(downColour), ownGlyph_(true) {
  // The program's own picture: the caption is drawn into the glyph frames.
  setProperty("glyphText", caption);
  resize(22, 16);
  setAttribute(Qt::WA_Hover);
  // Needed here because a hidden widget gets no resize event until it is shown.
  DrawOwnGlyph();
}

void TLKBMSpeedButton::DrawOwnGlyph() {
  const int w = std::max(width(), 1), h = std::max(height(), 1);
  const QString text = property("glyphText").toString();
  // Buttons of one size, text and colour (a mute or solo button on every
  // strip) share one drawing: a window of strips draws each once.
  static QHash<QString, QImage> drawn;
  // The application font is part of the key because the caption is drawn with it; after a font
  // change the old drawings no longer match.
  const QString key = QStringLiteral("%1x%2|%3|%4|").arg(w).arg(h).arg(downColour_.rgba()).arg(text) +
                      QGuiApplication::font().key();
  if (const auto it = drawn.constFind(key); it != drawn.constEnd()) {
    glyph_ = *it;
    numGlyphs_ = 4;
    return;
  }
  QImage g(w * 4, h, QImage::Format_ARGB32);
  g.fill(Qt::transparent);
  QPainter p(&g);
  // The order has to follow TButtonState: up, disabled, down, exclusive. StateFrame uses the enum
  // value as the frame number.
  const QColor faces[4] = {QColor(120, 120, 128), QColor(70, 70, 70), downColour_, downColour_};
  const QColor inks[4] = {QColor(235, 235, 235), QColor(150, 150, 150), Qt::black, Qt::black};
  for (int i = 0; i < 4; ++i) {
    // One pixel smaller than the frame, since the outline adds a pixel; otherwise the right edge
    // would spill into the next frame.
    const QRect r(i * w, 0, w - 1, h - 1);
    p.setPen(QColor(15, 15, 15));
    p.setBrush(faces[i]);
    p.drawRect(r);
    p.setPen(inks[i]);
    p.drawText(r, Qt::AlignCenter, text);
  }
  p.end();
  // Limits memory when many sizes come and go. Buttons keep their pictures, because each holds its
  // own shared QImage.
  if (drawn.size() > 512) drawn.clear();
  drawn.insert(key, g);
  glyph_ = g;
  numGlyphs_ = 4;
}

void TLKBMSpeedButton::resizeEvent(QResizeEvent*) {
  if (ownGlyph_) DrawOwnGlyph();
}

void TLKBMSpeedButton::SetGlyph(const QImage& glyph) {
  // From here on a resize no longer redraws the caption picture over the supplied glyph.
  ownGlyph_ = false;
  glyph_ = glyph;
  const int w = glyph.width(), h = glyph.height();
  // Counts square frames: 64x16 gives 4, while 80x16 would be 5 and is taken as a single frame.
  // The height is tested first so an empty image does not divide by zero. SetNumGlyphs has to come
  // after this call, which sets the count anew.
  numGlyphs_ = h > 0 && w % h == 0 && w / h >= 1 && w / h <= 4 ? w / h : 1;
  repaint();
}

void TLKBMSpeedButton::SetNumGlyphs(int n) {
  n = std::clamp(n, 1, 4);
  if (n == numGlyphs_) return;
  numGlyphs_ = n;
  repaint();
}

QImage TLKBMSpeedButton::StateFrame(TButtonState s) const {
  if (glyph_.isNull()) return {};
  const int fw = glyph_.width() / numGlyphs_, fh = glyph_.height();
  const auto frame = [&](int i) { return glyph_.copy(i * fw, 0, fw, fh); };
  const int i = static_cast<int>(s);
  if (i < numGlyphs_) return frame(i);
  // Missing down and exclusive frames fall back to the up frame; only the disabled look is worked
  // out below.
  if (s != TButtonState::Disabled) return frame(0);
  // A missing disabled frame: the up frame embossed in the highlight and
  // shadow colours.
  const QImage up = frame(0).convertToFormat(QImage::Format_ARGB32);
  QImage mask(up.size(), QImage::Format_ARGB32);
  mask.fill(Qt::transparent);
  const QRgb key = up.pixel(0, up.height() - 1);
  for (int y = 0; y < up.height(); ++y)
    for (int x = 0; x < up.width(); ++x)
      if (qAlpha(up.pixel(x, y)) > 0 && up.pixel(x, y) != key && qGray(up.pixel(x, y)) < 192)
        mask.setPixel(x, y, qRgba(0, 0, 0, 255));
  QImage out(up.size(), QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  QPainter p(&out);
  const auto tinted = [&](QColor c) {
    QImage t = mask;
    QPainter tp(&t);
    // SourceIn keeps the mask's alpha and replaces its colour, so the fill shows only where the
    // mask is set.
    tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tp.fillRect(t.rect(), c);
    return t;
  };
  // The highlight goes first, one pixel right and down, so that the shadow drawn over it leaves
  // just a thin light edge.
  p.drawImage(1, 1, tinted(palette().color(QPalette::Light)));
  p.drawImage(0, 0, tinted(palette().color(QPalette::Dark)));
  return out;
}

void TLKBMSpeedButton::SetCaption(const QString& c) {
  if (c == caption_) return;
  caption_ = c;
  repaint();
}

void TLKBMSpeedButton::SetFlat(bool f) {
  if (f == flat_) return;
  flat_ = f;
  // Hot tracking belongs to flat buttons alone, so the mark must not outlast the flat look.
  if (!flat_) hot_ = false;
  repaint();
}

void TLKBMSpeedButton::SetLayout(TButtonLayout l) {
  if (l == layout_) return;
  layout_ = l;
  repaint();
}

void TLKBMSpeedButton::SetMargin(int m) {
  if (m < -1 || m == margin_) return;
  margin_ = m;
  repaint();
}

void TLKBMSpeedButton::SetSpacing(int s) {
  if (s == spacing_) return;
  spacing_ = s;
  repaint();
}

void TLKBMSpeedButton::SetTransparent(bool t) {
  if (t == transparent_) return;
  transparent_ = t;
  repaint();
}

void TLKBMSpeedButton::SetDown(bool d) {
  // A button outside a group cannot stay down; the request becomes false and normally ends at the
  // next test.
  if (groupIndex_ == 0) d = false;
  if (d == down_) return;
  // The last down button of a group cannot be put up this way unless AllowAllUp is set.
  // AnnounceToGroup gets round this by writing the fields itself.
  if (down_ && !allowAllUp_) return;
  down_ = d;
  if (down_) {
    if (state_ == TButtonState::Up) repaint();
    state_ = TButtonState::Exclusive;
    repaint();
    AnnounceToGroup();
  } else {
    state_ = TButtonState::Up;
    repaint();
  }
}

void TLKBMSpeedButton::SetGroupIndex(int g) {
  if (g == groupIndex_) return;
  groupIndex_ = g;
  if (groupIndex_ == 0 && down_) {
    down_ = false;
    state_ = TButtonState::Up;
    repaint();
  }
  // A button that joins a group while down releases the one already down there, and hands its
  // AllowAllUp setting to the members.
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
    // The class has no Q_OBJECT macro, so qobject_cast could not tell it from another QWidget;
    // dynamic_cast does.
    auto* other = qobject_cast<QWidget*>(o) ? dynamic_cast<TLKBMSpeedButton*>(o) : nullptr;
    if (!other || other == this || other->groupIndex_ != groupIndex_) continue;
    other->allowAllUp_ = allowAllUp_;
    if (other->down_ && down_) {
      // Written directly because SetDown would refuse to release a button while AllowAllUp is
      // false. No callback fires for the released button.
      other->down_ = false;
      other->state_ = TButtonState::Up;
      other->repaint();
    }
  }
}

// The glyph and the caption side by side (or stacked) as Layout, Margin and
// Spacing place them; Margin -1 centres the pair, Spacing -1 spreads it.
void TLKBMSpeedButton::Layout(QRect& glyph, QRect& text) const {
  QRect client = rect();
  if (flat_) client.adjust(1, 1, -1, -1);
  const QSize gs = glyph_.isNull() ? QSize(0, 0) : QSize(glyph_.width() / numGlyphs_, glyph_.height());
  const QSize ts = caption_.isEmpty() ? QSize(0, 0) : fontMetrics().size(Qt::TextSingleLine, caption_);
  const bool horz = layout_ == TButtonLayout::GlyphLeft || layout_ == TButtonLayout::GlyphRight;
  const int extent = horz ? client.width() : client.height();
  const int g = horz ? gs.width() : gs.height(), t = horz ? ts.width() : ts.height();
  // Spacing counts only when both glyph and caption are present, so a lone glyph is centred
  // exactly.
  int spacing = (gs.isEmpty() || ts.isEmpty()) ? 0 : spacing_, margin = margin_;
  // In an 80-pixel extent with glyph 16, text 30 and spacing 4, a centred pair gets margin 15.
  // With spacing -1 too, the free 34 pixels are split in three, giving 11 for each. With margin 5
  // and spacing -1, the gap is half of what remains, 14.
  if (margin == -1) {
    if (spacing == -1) {
      spacing = (extent - g - t) / 3;
      margin = spacing;
    } else {
      margin = (extent - (g + spacing + t) + 1) / 2;
    }
  } else if (spacing == -1) {
    spacing = (extent - (margin + g) - t) / 2;
  }
  QPoint gp, tp;
  if (horz) {
    gp.setY((client.height() - gs.height() + 1) / 2);
    tp.setY((client.height() - ts.height() + 1) / 2);
  } else {
    gp.setX((client.width() - gs.width() + 1) / 2);
    tp.setX((client.width() - ts.width() + 1) / 2);
  }
  switch (layout_) {
    case TButtonLayout::GlyphLeft:
      gp.setX(margin);
      tp.setX(margin + gs.width() + spacing);
      break;
    case TButtonLayout::GlyphRight:
      gp.setX(client.width() - margin - gs.width());
      tp.setX(gp.x() - spacing - ts.width());
      break;
    case TButtonLayout::GlyphTop:
      gp.setY(margin);
      tp.setY(margin + gs.height() + spacing);
      break;
    case TButtonLayout::GlyphBottom:
      gp.setY(client.height() - margin - gs.height());
      tp.setY(gp.y() - spacing - ts.height());
      break;
  }
  // Positions so far are relative to the client area; adding its corner restores the one-pixel
  // inset of a flat button.
  glyph = QRect(gp + client.topLeft(), gs);
  text = QRect(tp + client.topLeft(), ts);
}

QRect TLKBMSpeedButton::GlyphRect() const {
  QRect g, t;
  Layout(g, t);
  return g;
}

QRect TLKBMSpeedButton::CaptionRect() const {
  QRect g, t;
  Layout(g, t);
  return t;
}

void TLKBMSpeedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  // Disabled is chosen only for drawing; state_ keeps its value.
  const TButtonState s = isEnabled() ? state_ : TButtonState::Disabled;
  // No face and no border: only a flat button that is neither down nor hot
  // fills its rectangle, and then only when it is opaque.
  if (flat_ && s != TButtonState::Down && s != TButtonState::Exclusive && (!hot_ || !isEnabled()) && !transparent_)
    p.fillRect(rect(), palette().color(QPalette::Button));
  QRect g, t;
  Layout(g, t);
  if (!glyph_.isNull()) {
    if (!transparent_ && s != TButtonState::Exclusive) p.fillRect(g, palette().color(QPalette::Button));
    p.drawImage(g.topLeft(), StateFrame(s));
  }
  if (caption_.isEmpty()) return;
  if (s == TButtonState::Disabled) {
    p.setPen(palette().color(QPalette::Light));
    p.drawText(t.translated(1, 1), Qt::AlignCenter, caption_);
    p.setPen(palette().color(QPalette::Dark));
  } else {
    p.setPen(palette().color(QPalette::ButtonText));
  }
  p.drawText(t, Qt::AlignCenter, caption_);
}

void TLKBMSpeedButton::mousePressEvent(QMouseEvent* e) {
  if (!isEnabled() || e->button() != Qt::LeftButton) return;
  if (!down_) state_ = TButtonState::Down;
  // A grouped button changes now, at the press.
  SetDown(!down_);
  repaint();
  dragging_ = true;
  if (OnMouseDown) OnMouseDown();
}

void TLKBMSpeedButton::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const QPoint at = e->position().toPoint();
  const bool inside = at.x() >= 0 && at.x() < width() && at.y() >= 0 && at.y() <= height();
  // A down button stays Exclusive wherever the pointer goes; others follow it, looking pressed
  // inside and up outside.
  const TButtonState s = down_ ? TButtonState::Exclusive : inside ? TButtonState::Down : TButtonState::Up;
  if (s == state_) return;
  state_ = s;
  repaint();
}

void TLKBMSpeedButton::mouseReleaseEvent(QMouseEvent* e) {
  if (!isEnabled() || e->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  const bool inside = rect().contains(e->position().toPoint());
  if (groupIndex_ == 0) {
    state_ = TButtonState::Up;
    hot_ = false;
    if (inside) repaint();
  } else if (!inside && down_) {
    state_ = TButtonState::Exclusive;
    repaint();
  }
  // A button released outside that is not down shows up again.
  if (!down_ && state_ != TButtonState::Up) {
    state_ = TButtonState::Up;
    repaint();
  }
  // Runs after the state is settled, so the handler sees the final Down() and State(). Members are
  // read again afterwards, so a handler must not delete the button directly; it may disable it,
  // which the next test takes into account.
  if (inside && OnClick) OnClick();
  // Hot tracking follows where the release left the pointer.
  if (flat_ && isEnabled() && inside != hot_) {
    hot_ = inside;
    repaint();
  }
}

// The second press of a double click is a press like the first (a quick
// second click on a mute button toggles it again); a button that is down
// after it also reports the double click.
void TLKBMSpeedButton::mouseDoubleClickEvent(QMouseEvent* e) {
  mousePressEvent(e);
  // An ungrouped button is never down, so it reports no double click, only the press and the click
  // on release.
  if (e->button() == Qt::LeftButton && down_ && OnDblClick) OnDblClick();
}

void TLKBMSpeedButton::enterEvent(QEnterEvent*) {
  // Hot tracking: only a flat enabled button, and not while another
  // control holds the mouse.
  if (!flat_ || !isEnabled() || hot_ || dragging_) return;
  if (QWidget* grabber = QWidget::mouseGrabber(); grabber && grabber != this) return;
  hot_ = true;
  repaint();
}

void TLKBMSpeedButton::leaveEvent(QEvent*) {
  if (!hot_) return;
  hot_ = false;
  if (!dragging_) repaint();
}

void TLKBMSpeedButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) {
    if (!isEnabled()) {
      // Ending the drag here means that a button disabled during a press does not click if it is
      // enabled again before the release.
      dragging_ = false;
      hot_ = false;
    } else {
      // Enabled again: exclusive when down in a group, else up.
      state_ = down_ && groupIndex_ != 0 ? TButtonState::Exclusive : TButtonState::Up;
    }
    // Drawn with the next paint: a window disabled and enabled again around
    // a change (start-up, the audio settings) paints its buttons once.
    update();
  }
  QWidget::changeEvent(e);
}

}  // namespace vx
