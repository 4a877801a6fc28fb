#pragma once
// The program's own picture controls: a slider whose thumb and background
// come from frame lists, and a knob that shows one of many pre-drawn frames.
// Value setters fire no event; user changes arrive through OnValueChanged.
#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

namespace vx {

// A list of equally sized frames (the controls reference it, never own it).
struct TFrameList {
  std::vector<QImage> Frames;
  int AllocBy = 0;  // the frame count the controls use
  QSize Size() const { return Frames.empty() ? QSize() : Frames.front().size(); }
};

// Frame lists drawn by the program: knob 80 frames of 30x30, slider thumbs
// 2 frames (normal, pressed), strip background 6 frames.
const TFrameList& MixerKnobFrames();
const TFrameList& VolumeThumbFrames();
const TFrameList& PanThumbFrames();
const TFrameList& StripBackgroundFrames();

// Min/Max/Val with the shared setter rules.
class TValuedControl {
 public:
  virtual ~TValuedControl() = default;
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Val() const { return val_; }
  void SetVal(int v);
  void SetMin(int v);
  void SetMax(int v);
  std::function<void(QWidget*)> OnValueChanged;
  virtual void ValueChanged() = 0;

 protected:
  virtual void RangeChanged() {}
  virtual void Redraw() = 0;
  // A value from the right-click dialog: stored as it stands, with the event.
  void TakeDialogValue(int v) {
    if (v == val_) return;
    val_ = v;
    ValueChanged();
  }
  int min_ = 0, max_ = 127, val_ = 100;
};

class TLkbmBmpSlider : public QWidget, public TValuedControl {
 public:
  explicit TLkbmBmpSlider(QWidget* parent = nullptr);
  void SetThumbImageList(const TFrameList* list);
  void SetBGImageList(const TFrameList* list);
  void SetSliderWidth(int w);
  void SetSliderHeight(int h);
  void ValueChanged() override;
  // Geometry, readable for tests and owners.
  bool IsHorzSlider() const { return horz_; }
  double PixelMul() const { return pixelMul_; }
  // Between a left press and its release.
  bool Tracking() const { return tracking_; }
  QPoint ThumbPos() const;
  void TrackThumbTo(int x, int y);
  // A press handler of the owner's. A slider that has one never opens its
  // own value dialog on a right press (the owner answers it).
  std::function<void(QMouseEvent*)> OnMouseDown;
  // Left button released (after a drag or a click).
  std::function<void()> OnMouseUp;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void RangeChanged() override { RecalcThumbGeometry(); }
  void Redraw() override { repaint(); }

 private:
  void RecalcThumbGeometry();
  const TFrameList* thumbs_ = nullptr;
  const TFrameList* bg_ = nullptr;
  bool horz_ = false, tracking_ = false;
  int left_ = 0, right_ = 0, top_ = 0, bot_ = 0, thumbW_ = 15, thumbH_ = 0;
  int thumbIndx_ = 0, maxThumbIndx_ = 0;
  double pixelMul_ = 0;
};

class TLkbmBmpKnob : public QWidget, public TValuedControl {
 public:
  explicit TLkbmBmpKnob(QWidget* parent = nullptr);
  void SetImageList(const TFrameList* list);
  void ValueChanged() override;
  // The frame shown for the current value (-1 without a list).
  int FrameIndex() const;
  // The pointer at screen point p around the centre c.
  void TrackKnobTo(QPoint p, QPoint c);
  // Pressed and released: the tune knob's test note hangs on these.
  std::function<void(bool pressed)> OnPress;
  // A press of any button (the right one opens the value dialog after it).
  std::function<void(QMouseEvent*)> OnMouseDown;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void Redraw() override { repaint(); }

 private:
  const TFrameList* frames_ = nullptr;
  bool tracking_ = false;
  QPoint centreMpt_;
  static constexpr int kCircleCenterInt = 14;
};

// A picture button that stays down while its state is on (mute, solo, FX).
// Only a grouped button (GroupIndex not 0) can be down: a press toggles it at
// once, and a button of a group going down releases the others of its group
// on the same parent; with AllowAllUp false a down button cannot be put up.
// An ungrouped button shows down only while the left button is held inside.
// OnClick fires when the release lies inside.
class TLKBMSpeedButton : public QWidget {
 public:
  TLKBMSpeedButton(const QString& caption, QColor downColour, QWidget* parent = nullptr);
  bool Down() const { return down_; }
  // Setting an unchanged state does nothing (no repaint, no event).
  void SetDown(bool d);
  int GroupIndex() const { return groupIndex_; }
  bool AllowAllUp() const { return allowAllUp_; }
  void SetGroupIndex(int g);
  void SetAllowAllUp(bool allow);
  // The face shows down (down, or held inside while pressed).
  bool ShowsDown() const { return down_ || (dragging_ && heldInside_); }
  std::function<void()> OnClick;
  // A left press on the enabled button (after the press toggled a grouped
  // button, before the release's OnClick).
  std::function<void()> OnMouseDown;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void AnnounceToGroup();
  QString caption_;
  QColor downColour_;
  bool down_ = false;
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  bool dragging_ = false;
  bool heldInside_ = false;
};

}  // namespace vx
