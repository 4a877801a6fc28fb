#pragma once
// The stereo peak meter: two bars of 26 segments with a clip lamp and a
// peak-hold segment, drawn by copying from two pre-rendered pictures (all
// unlit, all lit), with a dB scale beside the bars.
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <array>

#include "mixer/vu_levels.h"

namespace vx {

class TVertVUMeterFrame : public QWidget {
 public:
  explicit TVertVUMeterFrame(QWidget* parent = nullptr);
  void Init();
  void Reset() { Levels.Reset(); }
  TVUMeterLevels Levels;
  // The bar of one side as drawn now (side 0 left, 1 right).
  QImage DrawnBar(int side) const;
  int VertSegSpacing = 0, VertSegSize = 1, VUZeroDBTop = 0, VUBottom = 0, VURight = 0;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override { Init(); }

 private:
  void DrawSide(QPainter& p, int side) const;
  QImage neg_, pos_;
  QRect bars_[2];
  std::array<QLabel*, 10> labels_{};
};

}  // namespace vx
