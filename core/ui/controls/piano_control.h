#pragma once
// The on-screen keyboard: one octave picture of 98 x 38 pixels repeated
// across the width, sounding notes marked by a small square on their key in
// a colour chosen per note, and the key under a left press or release kept
// for the owner.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

namespace vx {

class TPIANO : public QWidget {
 public:
  explicit TPIANO(QWidget* parent = nullptr);

  // Width: at most 11 octaves (1,078 pixels), at least 20; a wide keyboard
  // starts lower (C1 above 784 pixels, C0 above 882). Height: at most 38.
  void SetWidth(int v);
  void SetHeight(int v);
  int TheWidth() const { return width_; }
  int TheHeight() const { return height_; }
  int MaxPianoNotes() const { return maxNote_; }

  // The note under a point of the keyboard (0..127).
  int NoteAtPoint(int x, int y) const;
  // The marker square of a key counted from LowestPianoNote.
  static QRect MarkerRect(int key);
  // Marks a note sounding (velocity above 0, in CurrentColor) or released.
  void DrawANote(int note, int velocity);
  void ClearNotes();

  uint8_t LastNoteClicked = 0;
  std::array<QRgb, 128> PianoNoteOn{};  // 0 = not sounding
  QColor CurrentColor = Qt::blue;
  QColor OutOfRangeColor = QColor(0, 255, 0);
  uint8_t LowestPianoNote = 24;
  std::function<void()> OnMouseDown;
  std::function<void()> OnMouseUp;

  // The octave picture the keyboard is drawn from.
  static const QImage& OctavePicture();

  QSize sizeHint() const override { return QSize(preferred_, height_); }
  QSize minimumSizeHint() const override { return QSize(20, height_); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  // The key a note is marked on (moved by octaves into the visible keys)
  // and whether it was moved.
  int KeyOf(int note, bool& outOfRange) const;
  void MarkKey(QPainter& p, int note, QColor colour, bool lit) const;
  int width_ = 295, height_ = 26, maxNote_ = 72, preferred_ = 295;
  bool sizing_ = false;
};

}  // namespace vx
