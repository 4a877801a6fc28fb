#pragma once
// The program's own picture controls: a slider whose thumb and background
// come from frame lists, and a knob that shows one of many pre-drawn frames.
// Value setters fire no event; user changes arrive through OnValueChanged.
#include <QImage>
#include <QLabel>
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
// A slider's groove along the thumb's travel, one frame of the slider's size.
const TFrameList& SliderGrooveFrames(QSize size, QSize thumb);
// The aux strip's background (2 frames of 36x150, the "Send" and "Ret"
// captions drawn in) and the output strip's (1 frame of 36x160).
const TFrameList& AuxStripBackgroundFrames();
const TFrameList& MasterStripBackgroundFrames();
// The all-track column's (1 frame of 41x349, "Rvb", "Cho", "Pan", "Vol").
const TFrameList& AllStripBackgroundFrames();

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
  // A transparent slider lets the bottom-left colour of its picture through.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool t);
  // The background list follows the slider's size: a groove along the
  // thumb's travel.
  void SetGrooveBackground(bool on);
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
  bool horz_ = false, tracking_ = false, transparent_ = false, groove_ = false;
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

// A strip background: shows frame Val of its list. A value outside the
// list's frames keeps the picture shown before. Mouse events pass on to
// the owner.
class TLkbmBmpBacker : public QWidget, public TValuedControl {
 public:
  explicit TLkbmBmpBacker(QWidget* parent = nullptr);
  void SetBGImageList(const TFrameList* list);
  void SetBackerWidth(int w);
  void SetBackerHeight(int h);
  // Frame count minus 1; -1 without a list.
  int MaxBgImageIndx() const { return maxIndx_; }
  // The frame on show (-1: none yet).
  int ShownFrame() const { return shown_; }
  void ValueChanged() override {}

 protected:
  void paintEvent(QPaintEvent*) override;
  void RangeChanged() override { RecountBgImages(); }
  void Redraw() override;

 private:
  void RecountBgImages();
  const TFrameList* bg_ = nullptr;
  int maxIndx_ = -1, shown_ = -1;
};

// A label whose caption runs from bottom to top, anchored at the left-bottom
// corner; a disabled one is written twice, in the highlight colour one pixel
// right and down, then in the shadow colour in place.
class TLkbmVertLabel : public QLabel {
 public:
  explicit TLkbmVertLabel(QWidget* parent = nullptr);
  void SetVertLabelWidth(int w) { resize(w, height()); }
  void SetVertLabelHeight(int h) { resize(width(), h); }

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The picture button of the transport bar and the strips. Its whole look
// comes from its glyph: up to four frames side by side (up, disabled, down,
// exclusive), no face and no border. A button made with a caption and a
// colour draws its own glyph for its size. Only a grouped button
// (GroupIndex not 0) can be down: a press toggles it at once, and a button
// of a group going down releases the others of its group on the same
// parent; with AllowAllUp false a down button cannot be put up. OnClick
// fires when the release lies inside.
enum class TButtonState { Up, Disabled, Down, Exclusive };
enum class TButtonLayout { GlyphLeft, GlyphRight, GlyphTop, GlyphBottom };

class TLKBMSpeedButton : public QWidget {
 public:
  explicit TLKBMSpeedButton(QWidget* parent = nullptr);
  TLKBMSpeedButton(const QString& caption, QColor downColour, QWidget* parent = nullptr);
  bool Down() const { return down_; }
  // Setting an unchanged state does nothing (no repaint, no event).
  void SetDown(bool d);
  int GroupIndex() const { return groupIndex_; }
  bool AllowAllUp() const { return allowAllUp_; }
  void SetGroupIndex(int g);
  void SetAllowAllUp(bool allow);
  // The glyph: its width a whole multiple of its height up to 4 sets the
  // frame count.
  void SetGlyph(const QImage& glyph);
  const QImage& Glyph() const { return glyph_; }
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int n);
  // The picture drawn for a state (missing frames made from the up frame).
  QImage StateFrame(TButtonState s) const;
  QString Caption() const { return caption_; }
  void SetCaption(const QString& c);
  bool Flat() const { return flat_; }
  void SetFlat(bool f);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout l);
  int Margin() const { return margin_; }
  void SetMargin(int m);  // below -1 ignored; -1 centres
  int Spacing() const { return spacing_; }
  void SetSpacing(int s);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool t);
  TButtonState State() const { return state_; }
  // Hot: a flat enabled button under the pointer.
  bool MouseInControl() const { return hot_; }
  // Where the glyph and the caption are drawn.
  QRect GlyphRect() const;
  QRect CaptionRect() const;
  // The face shows down (down, or held inside while pressed).
  bool ShowsDown() const { return state_ == TButtonState::Down || state_ == TButtonState::Exclusive; }
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  // A left press on the enabled button (after the press toggled a grouped
  // button, before the release's OnClick).
  std::function<void()> OnMouseDown;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void changeEvent(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void AnnounceToGroup();
  void Layout(QRect& glyph, QRect& text) const;
  void DrawOwnGlyph();
  QString caption_;
  QColor downColour_;
  bool ownGlyph_ = false;
  QImage glyph_;
  int numGlyphs_ = 1;
  bool down_ = false;
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  bool dragging_ = false;
  bool flat_ = false, transparent_ = true, hot_ = false;
  TButtonLayout layout_ = TButtonLayout::GlyphLeft;
  int margin_ = -1, spacing_ = 4;
  TButtonState state_ = TButtonState::Up;
};

}  // namespace vx
