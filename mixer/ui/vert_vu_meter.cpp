/*
 * Draws a two-bar level meter by copying slices of two pre-rendered bar pictures, one unlit and
 * one lit. Init derives the geometry from the widget height, paints both pictures and places the
 * scale labels; it runs from the constructor and on each resize, and it also resets Levels. After
 * that a repaint only has to read Levels: DrawSide turns a side's level, peak and clip flag into
 * picture slices. Pictures and bars have the same size, so one y serves as source and destination.
 */
#include "mixer/ui/vert_vu_meter.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace vx {

namespace {

constexpr int kBarWidth = 8;

QColor SegmentColour(int i, bool lit) {
  const int v = lit ? 255 : 127;
  if (i <= 15) return QColor(0, v, 0);
  if (i <= 21) return QColor(v, v, 0);
  return QColor(v, 0, 0);
}

}  // namespace

TVertVUMeterFrame::TVertVUMeterFrame(QWidget* parent) : QWidget(parent) {
  static const char* kTexts[10] = {"Clip", "-1", "-3", "-6", "-9", "-12", "-15", "-18", "-21", "-24"};
  for (int i = 0; i < 10; ++i) {
    labels_[i] = new QLabel(kTexts[i], this);
    QFont f = labels_[i]->font();
    f.setPixelSize(9);
    labels_[i]->setFont(f);
  }
  resize(44, 200);
  Init();
}

void TVertVUMeterFrame::Init() {
  // At the initial height of 200, h is 196 and the spacing 196 / 27 = 7. The segments and the clip
  // lamp need 7 * 27 + 2 = 191 rows; the 5 left over are split around the bars, which end up 192
  // rows high.
  int h = std::max(height() - 4, 28);
  VertSegSpacing = std::max(h / 27, 1);
  // Narrows the spacing when the segments would overrun: h = 189 gives 7, which needs 191 rows, so
  // 6 is used.
  if (h - (VertSegSpacing * 27 + 2) < 2 && VertSegSpacing > 1) --VertSegSpacing;
  const int centre = std::max((h - (VertSegSpacing * 27 + 2)) / 2, 0);
  h -= 2 * centre;
  bars_[0] = QRect(2, centre + 4, kBarWidth, h);
  bars_[1] = QRect(2 + kBarWidth + 2, centre + 4, kBarWidth, h);
  VertSegSize = std::max(VertSegSpacing - 1, 1);
  Levels.Reset();
  VUBottom = h;
  VURight = kBarWidth;
  VUZeroDBTop = VUBottom - VertSegSpacing * 26 - 1;
  neg_ = QImage(VURight, VUBottom, QImage::Format_RGB32);
  pos_ = QImage(VURight, VUBottom, QImage::Format_RGB32);
  neg_.fill(Qt::black);
  pos_.fill(Qt::black);
  QPainter n(&neg_), p(&pos_);
  for (int i = 0; i < TVUMeterLevels::kSegments; ++i) {
    const QRect r(1, VUBottom - VertSegSpacing - i * VertSegSpacing, VURight - 2, VertSegSize);
    n.fillRect(r, SegmentColour(i, false));
    p.fillRect(r, SegmentColour(i, true));
  }
  const QRect clip(1, 1, VURight - 2, VertSegSize);
  n.fillRect(clip, QColor(127, 0, 0));
  p.fillRect(clip, QColor(255, 0, 0));
  // Scale labels at their segments. Crowded, "-1" gives way to "Clip", "-3",
  // "-9", "-15" and "-21" to the label below them, "-6" to "-12" and "-18" to
  // "-24"; "Clip", "-12" and "-24" always show.
  const int x = bars_[1].right() + 2;
  const int offsets[10] = {-1, 1, 3, 6, 9, 12, 15, 18, 21, 24};
  constexpr int kLabelHeight = 10;
  int ys[10];
  for (int i = 0; i < 10; ++i) {
    ys[i] = bars_[0].top() + (offsets[i] < 0 ? 1 : VUZeroDBTop + offsets[i] * VertSegSpacing) - 4;
    labels_[i]->setGeometry(x, ys[i], 22, kLabelHeight);
  }
  // Each entry is the index of the label that wins over this one, -1 for a label that always
  // shows.
  const int givesWayTo[10] = {-1, 0, 3, 5, 5, -1, 7, 9, 9, -1};
  for (int i = 0; i < 10; ++i) {
    const int other = givesWayTo[i];
    labels_[i]->setVisible(other < 0 || std::abs(ys[i] - ys[other]) >= kLabelHeight);
  }
  update();
}

void TVertVUMeterFrame::DrawSide(QPainter& p, int side) const {
  if (neg_.isNull()) return;
  const int level = Levels.LevelDisplayIndx[side];
  const QPoint o = bars_[side].topLeft();
  if (level < 0) {
    p.drawImage(o + QPoint(0, VUZeroDBTop), neg_, QRect(0, VUZeroDBTop, VURight, VUBottom - VUZeroDBTop));
  } else {
    // The top of the highest lit segment: with 192 rows and a spacing of 7, level 25 gives 192 -
    // 175 - 7 = 10, just below the clip area.
    const int y = VUBottom - level * VertSegSpacing - VertSegSpacing;
    p.drawImage(o + QPoint(0, VUZeroDBTop), neg_, QRect(0, VUZeroDBTop, VURight, y - VUZeroDBTop));
    p.drawImage(o + QPoint(0, y), pos_, QRect(0, y, VURight, VUBottom - y));
  }
  const int peak = Levels.PeakDisplayIndx[side];
  if (peak >= 0) {
    const int y = VUBottom - peak * VertSegSpacing - VertSegSpacing;
    p.drawImage(o + QPoint(0, y), pos_, QRect(0, y, VURight, VertSegSize));
  }
  p.drawImage(o, Levels.HasClipped[side] ? pos_ : neg_, QRect(0, 0, VURight, VUZeroDBTop));
}

QImage TVertVUMeterFrame::DrawnBar(int side) const {
  QImage img(VURight, VUBottom, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  // Cancels the bar's place in the widget, since DrawSide paints at bars_[side].
  p.translate(-bars_[side].topLeft());
  DrawSide(p, side);
  return img;
}

void TVertVUMeterFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(30, 30, 30));
  DrawSide(p, 0);
  DrawSide(p, 1);
  Levels.ProcessedABuffer = false;
}

}  // namespace vx
