#pragma once
// The sizeable keyboard of the main window (big mode): keys drawn with lines
// and fills over 5 to 7 octaves, lit for the notes that sound (folded into
// the shown range by octaves), played with the mouse, its height dragged at
// its top edge.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>

namespace vx {

class TBigSizeablePiano : public QWidget {
 public:
  explicit TBigSizeablePiano(QWidget* parent = nullptr);
  ~TBigSizeablePiano() override;
  // The one keyboard of the main window (nil before it is made).
  static TBigSizeablePiano* Current;

  // The small keyboard's range, set from the main window's width.
  static int MiniLowestNote, MiniOctaves, MiniMarginLeft;
  // The options chose the small keyboard: 40 pixels high, drawn from its
  // keyboard picture, 140 pixels an octave.
  static bool Small();

  QColor CurrentColor = QColor(0, 0, 255);
  int LowestNote = 36, NumberOfNotes = 60, HighestNote = 95;
  int WidthOfOctave = 0, BigPianoHeight = 60;
  static constexpr int PianoMarginLeft = 40, PianoMarginRight = 40;
  std::array<QRect, 128> OuterNoteRectArray{}, NoteRectArray{};
  std::array<uint8_t, 128> BigPianoNoteOn{}, BigPianoTrackNum{}, BigPianoChannel{};
  std::array<QColor, 128> BigPianoNoteColor{};
  int CurrentNote = 0;

  // Range and key rectangles from the options and the current size.
  void InitBigPiano();
  void SetHeight(int h);
  void SetOctaves(int octaves);
  void DrawABigPianoNote(int status, int channel, int note, int velocity, int track);
  void ClearBigPianoNotes();
  // The key under a point: black keys first; left of the keys the lowest,
  // right of them the highest.
  int NoteAtPoint(QPoint p) const;
  // The key a note lights after folding it into the shown range.
  int FoldNote(int note) const;
  static QColor TrackColor(int track);
  // The highest key shown: on the small keyboard the last one whose lit area
  // starts inside the main window's client width (at least 71).
  int FnHighestNote() const;
  // The small keyboard's range for the main window's width; true when it changed.
  bool SetMiniRange(int lowest, int octaves, int marginLeft);
  // The small keyboard's picture: the keys drawn to the key rectangles.
  static const QImage& KeyboardPicture();
  QSize sizeHint() const override;

  // Mouse play (note, velocity 127 or 0); the height changed by a drag.
  std::function<void(int note, bool on)> PlayNote;
  std::function<void(int height)> HeightDragged;
  // A height drag ended: the main window lines up its minimised windows again.
  std::function<void()> DragEnded;
  // The options chose the other keyboard (the main window shows it).
  std::function<void()> ModeChanged;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  int WA(int w) const;
  int HA(int h) const;
  int FnBigPianoHeight() const;
  int FNPianoMarginLeft() const;
  int FNPianoMarginRight() const;
  int PianoWidth() const;
  void FillKey(QPainter& p, int n, bool lit);
  bool mouseDown_ = false, dragging_ = false, sounding_ = false;
  int soundingNote_ = -1;
};

// A third of the main window's start-up height: the keyboard's tallest.
int MaxBigPianoHeight();

}  // namespace vx
