#pragma once
// The slider frame (a background and a speed-button thumb, horizontal when
// wider than high) and the text slider (a number changed by dragging up or down, four
// pixels a step, the pointer held at one anchor point).
#include <QLabel>
#include <QWidget>
#include <functional>

#include "core/ui/controls/bmp_controls.h"

namespace vx {

class TBMPSliderFrame : public QWidget {
 public:
  explicit TBMPSliderFrame(QWidget* parent = nullptr);
  // Orientation and travel from the current sizes; range and value stored
  // unchanged; then the thumb is placed. No callback runs.
  void Init(int minVal, int maxVal, int val, std::function<void()> exitTrackNameEditing,
            std::function<void(int)> valChange);
  int Val() const { return val_; }
  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetVal(int v);
  void SetThumbSize(QSize s);
  QRect ThumbRect() const;
  // The thumb: a flat speed button of group 1, down while it is dragged
  // (and after, until the pointer next moves over it).
  TLKBMSpeedButton* ThumbLKBMSpdBut;
  bool IsHorzSlider() const { return horz_; }
  bool Tracking() const { return tracking_; }
  // A right press (the owner's value dialog) and a thumb release.
  std::function<void()> OnRightClick;
  std::function<void()> OnThumbReleased;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MoveTo(int pos);
  void DrawThumbPos();
  int min_ = 0, max_ = 127, val_ = 100;
  bool horz_ = true, tracking_ = false;
  int lo_ = 0, hi_ = 0;
  double pixelMul_ = 1;
  QSize thumbSize_{10, 14};
  std::function<void()> exit_;
  std::function<void(int)> change_;
};

class TLkbmTextSlider : public QLabel {
 public:
  explicit TLkbmTextSlider(QWidget* parent = nullptr);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Val() const { return val_; }
  int MouseYDistance() const { return mouseYDistance_; }
  void SetVal(int v);
  void SetMin(int v);
  void SetMax(int v);
  virtual void ValueChanged();
  std::function<void(QWidget*)> OnValueChanged;
  std::function<void()> OnPress;
  // The right-click value dialog (returns the value to store); nil: the
  // text slider's own "Enter Value" dialog.
  std::function<int(int val, int min, int max, const QString& caption)> RunEditDialog;

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QPoint Anchor() const;
  void DrawTextSliderValue();
  int min_ = 0, max_ = 127, val_ = 100;
  bool tracking_ = false;
  int mouseYDistance_ = 0;
  int lastY_ = 0;
  QCursor savedCursor_;
  // The look before a drag inverted it.
  QPalette savedPalette_;
  bool savedFill_ = false;
};

}  // namespace vx
