#pragma once
// A track bar that, placed directly on a TVXForm (or in a container marked as
// holding the form's own controls), draws itself in the program's own look: a silver channel with a sunken groove, tick marks on
// both sides, and a gray raised thumb with a black face. Elsewhere it is a
// plain QSlider. Coordinates below are those of a vertical bar; a horizontal
// bar is drawn the same way with its axes swapped.
#include <QRect>
#include <QSlider>

class QPainter;

namespace vx {

class TVXTrackBar : public QSlider {
  Q_OBJECT
 public:
  explicit TVXTrackBar(Qt::Orientation orientation, QWidget* parent = nullptr);

  // True when the bar draws itself in the program's own look.
  bool OwnLook() const;

  // Rectangles of the own look, in the bar's coordinates along and across
  // its axis (x across, y along), right and bottom exclusive as drawn.
  QRect ChannelRect() const;
  QRect ThumbRect() const;

  static constexpr int ThumbLength = 11;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int Across() const;  // the bar's size across its axis
  int Along() const;   // the bar's size along its axis
  bool UpsideDown() const;
  int ValueAt(int along) const;
};

// Marks a container that lays out controls standing on the form itself (a row
// of the form's buttons): track bars placed in it count as placed on the form.
void MarkAsFormControlArea(QWidget* area);

// Draws the tick marks on both sides of a vertical channel: count - 1 inner
// ticks between the two end ticks; space is the bar's width less the
// channel's. The rectangle is left, top, right, bottom as given by QRect's
// left(), top(), and left()+width(), top()+height().
void DrawTrackBarTicks(QPainter& painter, const QRect& channel, int count, bool whitePen, int space);

}  // namespace vx
