/*
 * Shows a piano keyboard that marks sounding notes and turns mouse points into note numbers. The
 * width settles the lowest and highest visible notes, and KeyOf moves notes outside them onto
 * visible keys. DrawANote only stores a colour and asks for its marker to be repainted; paintEvent
 * rebuilds the picture from the stored colours. LowestPianoNote has to be a multiple of 12,
 * because each octave picture starts at pitch 0.
 */
#include "core/ui/controls/piano_control.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace vx {

namespace {

constexpr int kOctaveWidth = 98;
constexpr int kOctaveHeight = 38;
constexpr int kBlackKeyHeight = 13;
constexpr int kMaxWidth = 11 * kOctaveWidth;
// Left edge of each pitch class's key within the octave.
constexpr int kKeyOffset[12] = {0, 9, 14, 23, 28, 42, 51, 56, 65, 70, 79, 84};
// The pitch of each 14-pixel white-key column.
constexpr int kWhitePitch[7] = {0, 2, 4, 5, 7, 9, 11};

bool IsWhite(int pitch) { return pitch == 0 || pitch == 2 || pitch == 4 || pitch == 5 || pitch == 7 || pitch == 9 || pitch == 11; }

}  // namespace

const QImage& TPIANO::OctavePicture() {
  static const QImage picture = [] {
    QImage img(kOctaveWidth, kOctaveHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QColor(96, 96, 96));
    for (int c = 0; c < 7; ++c) p.drawLine(c * 14, 0, c * 14, kOctaveHeight - 1);
    p.drawLine(0, kOctaveHeight - 1, kOctaveWidth - 1, kOctaveHeight - 1);
    for (int pitch : {1, 3, 6, 8, 10}) p.fillRect(kKeyOffset[pitch], 0, 12, kBlackKeyHeight, Qt::black);
    return img;
  }();
  return picture;
}

TPIANO::TPIANO(QWidget* parent) : QWidget(parent) {
  // Qt does not clear the background of such a widget, so paintEvent has to cover it with the
  // octave pictures.
  setAttribute(Qt::WA_OpaquePaintEvent);
  SetWidth(295);
  SetHeight(26);
}

void TPIANO::SetWidth(int v) {
  width_ = std::min(v, kMaxWidth);
  // Eight octaves are 784 pixels and reach note 119 from 24; a ninth would run past 127, so the
  // start moves down. This has to precede maxNote_, which is counted from it.
  if (width_ > 784) LowestPianoNote = std::min<uint8_t>(LowestPianoNote, 12);
  if (width_ > 882) LowestPianoNote = 0;
  width_ = std::max(width_, 20);
  maxNote_ = NoteAtPoint(width_ - 3, 0);
  if (!sizing_) {
    // The width asked for is the keyboard's preferred width; a narrower
    // window may give it less (down to 20 pixels).
    preferred_ = width_;
    sizing_ = true;
    resize(width_, height_);
    sizing_ = false;
    updateGeometry();
  }
}

void TPIANO::SetHeight(int v) {
  height_ = std::min(v, kOctaveHeight);
  setFixedHeight(height_);
  updateGeometry();
}

int TPIANO::NoteAtPoint(int x, int y) const {
  x = std::max(0, x);
  const int c = x % kOctaveWidth;
  int pitch = kWhitePitch[std::min(6, c / 14)];
  // At (110, 5) the column within the octave is 12, on the first black key, so with 24 as the
  // lowest note the result is 1 + 12 + 24 = 37. At (110, 20) the white key gives 36.
  if (y < kBlackKeyHeight) {
    if (c >= 9 && c <= 20) pitch = 1;
    else if (c >= 23 && c <= 34) pitch = 3;
    else if (c >= 51 && c <= 62) pitch = 6;
    else if (c >= 65 && c <= 76) pitch = 8;
    else if (c >= 79 && c <= 90) pitch = 10;
  }
  return std::clamp(pitch + (x / kOctaveWidth) * 12 + LowestPianoNote, 0, 127);
}

QRect TPIANO::MarkerRect(int key) {
  const int pitch = ((key % 12) + 12) % 12;
  const int octave = (key - pitch) / 12;
  const bool white = IsWhite(pitch);
  return QRect(octave * kOctaveWidth + kKeyOffset[pitch] + (white ? 3 : 2), white ? 14 : 2, 8, 8);
}

int TPIANO::KeyOf(int note, bool& outOfRange) const {
  outOfRange = false;
  if (note < LowestPianoNote) {
    // Whole octaves keep the pitch: with 24 as the lowest note, 20 goes up by 12 to 32.
    note += ((LowestPianoNote - note) / 12 + 1) * 12;
    outOfRange = true;
  } else if (note > maxNote_) {
    note -= ((note - maxNote_) / 12 + 1) * 12;
    outOfRange = true;
  }
  return note;
}

void TPIANO::MarkKey(QPainter& p, int note, QColor colour, bool lit) const {
  bool outOfRange = false;
  const int key = KeyOf(note, outOfRange);
  const QRect r = MarkerRect(key - LowestPianoNote);
  const bool white = IsWhite(key % 12);
  if (!lit) {
    p.fillRect(r, white ? Qt::white : Qt::black);
    return;
  }
  p.fillRect(r, outOfRange ? OutOfRangeColor : colour);
  if (!white) {
    p.setPen(Qt::white);
    p.setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen reaches one pixel further, so the smaller rectangle keeps the
    // outline inside the area DrawANote updates.
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
}

void TPIANO::DrawANote(int note, int velocity) {
  if (note < 0 || note > 127) return;
  // rgb() is fully opaque, so even black is stored as nonzero and is not taken for silence.
  PianoNoteOn[static_cast<size_t>(note)] = velocity > 0 ? CurrentColor.rgb() : 0;
  // Only the note's marker is drawn again.
  bool outOfRange = false;
  update(MarkerRect(KeyOf(note, outOfRange) - LowestPianoNote));
}

void TPIANO::ClearNotes() {
  PianoNoteOn.fill(0);
  repaint();
}

void TPIANO::paintEvent(QPaintEvent*) {
  if (window() && window()->isMinimized()) return;
  QPainter p(this);
  const QImage& octave = OctavePicture();
  for (int i = 0; i < 11; ++i) p.drawImage(i * kOctaveWidth, 0, octave);
  // Notes moved onto the same key share one marker, and the highest is drawn last; releasing it
  // lets the other show again.
  for (int n = 0; n < 128; ++n)
    if (PianoNoteOn[static_cast<size_t>(n)] != 0) MarkKey(p, n, QColor::fromRgb(PianoNoteOn[static_cast<size_t>(n)]), true);
}

void TPIANO::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (sizing_) return;
  // A size from a layout goes through the width rules, keeping the
  // preferred width.
  sizing_ = true;
  SetWidth(size().width());
  sizing_ = false;
}

void TPIANO::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint at = e->position().toPoint();
  // Stored before the callback, which carries no arguments, so the owner can read it there.
  LastNoteClicked = static_cast<uint8_t>(NoteAtPoint(at.x(), at.y()));
  if (OnMouseDown) OnMouseDown();
}

void TPIANO::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint at = e->position().toPoint();
  LastNoteClicked = static_cast<uint8_t>(NoteAtPoint(at.x(), at.y()));
  if (OnMouseUp) OnMouseUp();
}

}  // namespace vx
