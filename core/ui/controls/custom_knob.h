#pragma once
// A round knob painted with rings, tick marks and a pointer line, turned by
// dragging around its centre. The value setter fires no event.
#include <QWidget>
#include <functional>

namespace vx {

class TCustomKnob : public QWidget {
 public:
  explicit TCustomKnob(QWidget* parent = nullptr);
  int16_t LoRange = 0, HiRange = 100, Value = 50, Range = 100, CenterPos = 50;
  int16_t Radius = 8, Diameter = 17, CenterX = 0, CenterY = 0, LineX = 0, LineY = 0, TheWidth = 25, TheHeight = 25;
  int32_t BorderOffset = 2, TickMarkoffset = 2, TotalBorderOffset = 4;
  QColor TheColor = QColor(160, 160, 170);
  QColor WindowBackGround = QColor(192, 192, 192);
  std::function<void(TCustomKnob*)> OnValueChanged;
  // A drag ended or the value dialog was answered with OK.
  std::function<void(TCustomKnob*)> OnFinishedEditing;

  void SetCurrentValue(int v);
  void SetMinValue(int v);
  void SetMaxValue(int v);
  void SetKnobSize(int v);
  void ComputeKnobLine();
  // The pointer and value for the mouse at client point (x, y).
  void TrackKnob(int x, int y);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void RangeChanged();
  void LineFromAngle(double degrees);
};

}  // namespace vx
