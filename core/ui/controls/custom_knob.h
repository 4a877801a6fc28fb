#pragma once
// A round knob painted with rings, tick marks and a pointer line, turned by
// dragging around its centre. The value setter fires no event.
#include <QWidget>
#include <functional>

namespace vx {

// Grey face with a white pointer, or white face with a black pointer.
enum class TKnobColors { knGray, knWhite };

class TCustomKnob : public QWidget {
 public:
  explicit TCustomKnob(QWidget* parent = nullptr);
  int16_t LoRange = 0, HiRange = 100, Value = 50, Range = 100, CenterPos = 50;
  int16_t Radius = 8, Diameter = 17, CenterX = 0, CenterY = 0, LineX = 0, LineY = 0, TheWidth = 25, TheHeight = 25;
  int32_t BorderOffset = 2, TickMarkoffset = 2, TotalBorderOffset = 4;
  TKnobColors TheColor = TKnobColors::knGray;
  QColor WindowBackGround = QColor(192, 192, 192);
  std::function<void(TCustomKnob*)> OnValueChanged;
  // A drag ended or the value dialog was answered with OK.
  std::function<void(TCustomKnob*)> OnFinishedEditing;
  std::function<void(TCustomKnob*, QMouseEvent*)> OnMouseDown;
  std::function<void(TCustomKnob*, QMouseEvent*)> OnMouseMove;
  std::function<void(TCustomKnob*, QMouseEvent*)> OnMouseUp;

  TKnobColors Color() const { return TheColor; }
  void SetColor(TKnobColors c);
  QColor FaceColour() const;
  QColor PointerColour() const;

  void SetCurrentValue(int v);
  void SetMinValue(int v);
  void SetMaxValue(int v);
  // The Width writer: size, tick length and insets. The Height writer
  // only sets the size (the knob stays square).
  void SetKnobSize(int v);
  void SetKnobHeight(int v);
  void ComputeKnobLine();
  // The pointer and value for the mouse at client point (x, y).
  void TrackKnob(int x, int y);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void RangeChanged();
  void LineFromAngle(double degrees);
  void ValueChanged();
  void FinishedEditing();
  QPoint PolarPoint(int offset, double radians) const;
  bool sizing_ = false;
};

}  // namespace vx
