/*
 * Draws a piano keyboard widget, lights its keys for sounding notes and turns mouse clicks into
 * notes. InitBigPiano works out the range from the options and fills two rectangle arrays indexed
 * by note, one for the whole key and one for the area that lights. Painting, hit testing and
 * single-key repaints use these arrays, so it has to run again after a change of size, range or
 * mode. DrawABigPianoNote stores a note's state per key, and FillKey reads it back when painting.
 * The small mode shares all this but takes its range from SetMiniRange and its background from a
 * picture.
 */
#include "views/performance/ui/big_sizeable_piano.h"

#include <QCursor>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/note_names.h"
#include "settings/main_options.h"
#include "song/chord_codes.h"
#include "song/shared_globals.h"
#include "views/performance/big_piano_keys.h"
#include "views/performance/ui/piano_settings_dialog.h"

namespace vx {

TBigSizeablePiano* TBigSizeablePiano::Current = nullptr;
int TBigSizeablePiano::MiniLowestNote = 0;
int TBigSizeablePiano::MiniOctaves = 10;
int TBigSizeablePiano::MiniMarginLeft = 0;

namespace {

constexpr uint32_t kPianoUsesAutoRange = 449;
constexpr uint32_t kAutoLowestNote = 450;
constexpr uint32_t kPianoLowestNote = 451;
constexpr uint32_t kAutoOctaves = 452;
constexpr int kWhiteIndex[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
// The small keyboard: 40 pixels high, 140 pixels an octave, its picture 14 octaves wide.
constexpr int kSmallHeight = 40, kSmallOctaveWidth = 140, kSmallPictureOctaves = 14;

bool IsWhite(int pitchClass) {
  static constexpr bool kWhite[12] = {true, false, true, false, true, true, false, true, false, true, false, true};
  return kWhite[pitchClass];
}

int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// A rectangle from its left, top, right and bottom edges (right and bottom outside).
QRect Edges(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }

}  // namespace

int MaxBigPianoHeight() { return MaxPianoHeight(); }

TBigSizeablePiano::TBigSizeablePiano(QWidget* parent) : QWidget(parent) {
  setObjectName("BigSizeablePiano1");
  // Tracking delivers moves with no button down, which mouseMoveEvent needs for the cursor shape
  // and CurrentNote.
  setMouseTracking(true);
  // Qt no longer clears the background, so paintEvent has to fill the whole rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The keyboard takes the width its row gives it.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The automatic range starts afresh; 5 or 6 octaves start at C 36, 7 at C 24.
  MainOptions.SetByte(kAutoLowestNote, 0);
  MainOptions.SetByte(kAutoOctaves, 4);
  const int octaves = MainOptions.GetByte(PianoOpt::PianoOctaves);
  MainOptions.SetByte(kPianoLowestNote, octaves == 7 ? 24 : 36);
  const int h = MainOptions.GetInt32(PianoOpt::PianoHeight);
  // A stored height of zero or less becomes 60. The size must be set before InitBigPiano, which
  // divides it into keys.
  resize(700, std::clamp(h > 0 ? h : 60, 25, 400));
  InitBigPiano();
  Current = this;
}

TBigSizeablePiano::~TBigSizeablePiano() {
  // Another keyboard may already have taken over Current, and then it must stay.
  if (Current == this) Current = nullptr;
}

// Sizes are written for an octave 210 units wide and a keyboard 160 units high, then scaled. A
// white key is 30 units, so at 140 pixels an octave WA(30) is 140 * 30 / 210 = 20.
int TBigSizeablePiano::WA(int w) const { return RoundEven(WidthOfOctave * w / 210.0); }
int TBigSizeablePiano::HA(int h) const { return RoundEven(FnBigPianoHeight() * h / 160.0); }

bool TBigSizeablePiano::Small() { return MainOptions.GetByte(PianoOpt::MiniPiano) != 0; }
int TBigSizeablePiano::FnBigPianoHeight() const { return Small() ? kSmallHeight : BigPianoHeight; }
int TBigSizeablePiano::FNPianoMarginLeft() const { return Small() ? MiniMarginLeft : PianoMarginLeft; }
int TBigSizeablePiano::FNPianoMarginRight() const { return Small() ? 0 : PianoMarginRight; }
int TBigSizeablePiano::PianoWidth() const {
  return Small() ? MiniOctaves * kSmallOctaveWidth : width() - PianoMarginLeft - PianoMarginRight;
}

QSize TBigSizeablePiano::sizeHint() const {
  if (!Small()) return QSize(686, height());
  // The keys right of the main window stay outside it.
  int w = MiniMarginLeft + MiniOctaves * kSmallOctaveWidth;
  // The default 10 octaves need 1400 pixels without a margin; in a main window 1000 wide the hint
  // becomes 976.
  if (const QWidget* main = window(); main && main != this) w = std::min(w, std::max(main->width() - 24, 100));
  return QSize(w, kSmallHeight);
}

bool TBigSizeablePiano::SetMiniRange(int lowest, int octaves, int marginLeft) {
  if (lowest == MiniLowestNote && octaves == MiniOctaves && marginLeft == MiniMarginLeft) return false;
  MiniLowestNote = lowest;
  MiniOctaves = octaves;
  MiniMarginLeft = marginLeft;
  // InitBigPiano reads the three values just stored, and updateGeometry then makes the layout ask
  // sizeHint again.
  InitBigPiano();
  updateGeometry();
  return true;
}

const QImage& TBigSizeablePiano::KeyboardPicture() {
  static const QImage picture = [] {
    // The keys of the key rectangles: white keys 20 pixels wide, black keys
    // 18 wide and 22 high (the area a key is copied back from when it goes
    // out), so that neighbouring black keys keep a gap between them.
    QImage img(kSmallPictureOctaves * kSmallOctaveWidth, kSmallHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::black);
    for (int x = 0; x < img.width(); x += 20) p.drawLine(x, 0, x, kSmallHeight - 1);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(0, kSmallHeight - 1, img.width() - 1, kSmallHeight - 1);
    for (int o = 0; o < kSmallPictureOctaves; ++o)
      for (int w : {0, 1, 3, 4, 5}) {
        // For w = 0 the black key covers pixels 9 to 26 of its octave, across the line at 20
        // between two white keys. Its left edge has to match l in InitBigPiano.
        const int x = o * kSmallOctaveWidth + w * 20;
        p.fillRect(Edges(x + 20 - 8 - 3, 0, x + 20 - 8 - 3 + 18, 22), Qt::black);
      }
    return img;
  }();
  return picture;
}

int TBigSizeablePiano::FnHighestNote() const {
  if (!Small() || HighestNote < 72) return HighestNote;
  // The keys right of the main window's client area are not there to light.
  const QWidget* main = window();
  const int client = main && main != this ? main->width() : width();
  // The walk starts at 127 at most, because 11 octaves from note 0 put HighestNote at 131, past
  // the end of the arrays.
  for (int n = std::min(HighestNote, 127); n >= 72; --n)
    if (NoteRectArray[static_cast<size_t>(n)].left() <= client) return n;
  return 71;
}

void TBigSizeablePiano::InitBigPiano() {
  const bool small = Small();
  int octaves = 1;
  if (small) {
    LowestNote = std::clamp(MiniLowestNote, 0, 127);
    octaves = std::clamp(MiniOctaves, 1, 11);
  } else {
    const bool autoRange = MainOptions.GetByte(kPianoUsesAutoRange) != 0;
    LowestNote = MainOptions.GetByte(autoRange ? kAutoLowestNote : kPianoLowestNote);
    // From note 36 this allows (120 - 36) / 12 = 7 octaves, ending at 119. Both stored counts are
    // corrected, not just the one in use, and a count of 0 becomes 1, so the division by octaves
    // below cannot meet zero.
    const int k = std::clamp((120 - LowestNote) / 12, 1, 10);
    for (uint32_t off : {kAutoOctaves, PianoOpt::PianoOctaves})
      MainOptions.SetByte(off, static_cast<uint8_t>(std::clamp<int>(MainOptions.GetByte(off), 1, k)));
    octaves = std::max<int>(1, MainOptions.GetByte(autoRange ? kAutoOctaves : PianoOpt::PianoOctaves));
  }
  NumberOfNotes = octaves * 12;
  HighestNote = LowestNote + NumberOfNotes - 1;
  // Clearing first leaves null rectangles for notes outside the range, which painting takes as
  // keys not shown.
  OuterNoteRectArray.fill(QRect());
  NoteRectArray.fill(QRect());
  // WA and HA scale by the next two fields, so both must be set before the first rectangle is
  // worked out.
  BigPianoHeight = small ? kSmallHeight : height();
  WidthOfOctave = PianoWidth() / octaves;
  const int left = FNPianoMarginLeft();
  // The small keyboard's lit areas sit a pixel further left (and its black
  // keys are wider) to fit its picture.
  const int shift = small ? 1 : 0;
  for (int i = 0; i < NumberOfNotes; ++i) {
    // The pitch class is counted from LowestNote here, but painting uses n % 12, so the two agree
    // only when LowestNote is a multiple of 12.
    const int s = i % 12, n = LowestNote + i;
    if (!IsWhite(s) || n > 127) continue;
    // The white key's number from the left gives its place. On a small keyboard from note 0 with
    // no margin, note 60 gives 5 * 7 + 0 = 35 and x = 35 * 20 = 700.
    const int w = (i / 12) * 7 + kWhiteIndex[s];
    const int x = left + w * WA(30);
    OuterNoteRectArray[n] = Edges(x, 0, x + WA(30), BigPianoHeight);
    NoteRectArray[n] = Edges(x + WA(2) - shift, HA(90), x + WA(30) - WA(2) - shift, BigPianoHeight - HA(2));
    const int wk = w % 7;
    // These white keys have a black key on their right, laid out here around their right edge.
    // Following the same example, note 61 gets l = 700 + 20 - 8 - 3 = 709, r = 729 and b = 22.
    if ((wk == 0 || wk == 1 || wk == 3 || wk == 4 || wk == 5) && n + 1 <= 127) {
      const int l = x + WA(30) - WA(12) - 3 * shift, r = x + WA(30) + WA(12) + shift, b = HA(88);
      OuterNoteRectArray[n + 1] = Edges(l, 0, r, b);
      NoteRectArray[n + 1] = Edges(l + WA(2) - shift, HA(6), r - WA(2) - shift, b - HA(2) - 2 * shift);
    }
  }
  update();
}

void TBigSizeablePiano::SetHeight(int h) {
  // The small keyboard leaves the stored height alone, so the big one still finds its own value
  // later.
  if (Small()) {
    setFixedHeight(kSmallHeight);
    InitBigPiano();
    return;
  }
  MainOptions.SetInt32(PianoOpt::PianoHeight, h);
  setFixedHeight(h);
  resize(width(), h);
  InitBigPiano();
}

void TBigSizeablePiano::SetOctaves(int octaves) {
  // Counts other than 5, 6 and 7 keep the stored lowest note, and InitBigPiano cuts a count that
  // does not fit above it.
  MainOptions.SetByte(PianoOpt::PianoOctaves, static_cast<uint8_t>(octaves));
  if (octaves == 5 || octaves == 6) MainOptions.SetByte(kPianoLowestNote, 36);
  if (octaves == 7) MainOptions.SetByte(kPianoLowestNote, 24);
  InitBigPiano();
}

QColor TBigSizeablePiano::TrackColor(int track) {
  static const QColor kColours[10] = {QColor(0, 0, 0),     QColor(0, 0, 128),    QColor(128, 128, 0),
                                      QColor(255, 0, 255), QColor(0, 0, 255),    QColor(255, 160, 143),
                                      QColor(128, 0, 0),   QColor(128, 128, 128), QColor(0, 255, 0),
                                      QColor(255, 0, 0)};
  // Remainder 0 is raised to 1, so tracks 10 and 20 share the colour of track 1 and the first
  // entry, black, is never picked.
  return kColours[std::max(track % 10, 1)];
}

int TBigSizeablePiano::FoldNote(int n) const {
  const int highest = FnHighestNote();
  // Moving by whole octaves keeps the pitch class. In a range of 36 to 95, note 100 becomes 88 and
  // note 30 becomes 42.
  if (n > highest) n -= 12 * (1 + (n - highest) / 12);
  if (n < LowestNote) n += 12 * (1 + (LowestNote - n) / 12);
  return std::clamp(n, 0, 127);
}

void TBigSizeablePiano::DrawABigPianoNote(int status, int channel, int note, int velocity, int track) {
  // Only statuses 0x80 to 0x9F, note off and note on, get through. A note number outside 0 to 127
  // would miss the arrays.
  if (status < 0x80 || status >= 0xA0 || dragging_ || note < 0 || note > 127) return;
  const int n = FoldNote(note);
  // Velocity, not the status, decides between lighting and clearing, since in MIDI a note on with
  // velocity 0 is a note off. Notes folded onto one key share its entry, so the latest event wins.
  if (velocity >= 1) {
    // The stored value is 1 for ordinary channels, 2 for channel 8 and 3 for channel 9, which
    // leaves 0 to mean not lit.
    const int cls = channel == 8 ? 1 : channel == 9 ? 2 : 0;
    BigPianoNoteOn[static_cast<size_t>(n)] = static_cast<uint8_t>(cls + 1);
    BigPianoNoteColor[static_cast<size_t>(n)] =
        MainOptions.GetBool(PianoOpt::PianoColorsByTrack) ? TrackColor(track) : CurrentColor;
    // A note played with the mouse while the song is stopped carries no key text.
    const bool mousePlayed = mouseDown_ && !(Song.Switches && Song.Switches->ClockRunning.load());
    BigPianoTrackNum[static_cast<size_t>(n)] = static_cast<uint8_t>(mousePlayed ? 0 : track);
    BigPianoChannel[static_cast<size_t>(n)] = static_cast<uint8_t>(mousePlayed ? 0 : channel);
  } else {
    BigPianoNoteOn[static_cast<size_t>(n)] = 0;
  }
  // repaint draws at once instead of waiting for the event loop, and only this key with one pixel
  // around it.
  if (!isMinimized()) repaint(OuterNoteRectArray[static_cast<size_t>(n)].adjusted(-1, -1, 1, 1));
}

void TBigSizeablePiano::ClearBigPianoNotes() {
  BigPianoNoteOn.fill(0);
  update();
}

void TBigSizeablePiano::FillKey(QPainter& p, int n, bool lit) {
  const QRect r = NoteRectArray[static_cast<size_t>(n)];
  if (r.isNull()) return;
  const bool white = IsWhite(n % 12);
  const uint8_t on = BigPianoNoteOn[static_cast<size_t>(n)];
  QColor brush = white ? Qt::white : Qt::black;
  if (lit) brush = on == 2 ? QColor(255, 0, 0) : on == 3 ? QColor(0, 255, 0) : BigPianoNoteColor[static_cast<size_t>(n)];
  // A note outside the song key's major scale: pink on channel 8, else yellow.
  if (lit && MainOptions.GetBool(BigPianoOpt::ShowOutOfScaleNotes) &&
      OutOfScale(n, RootPitchClasses[KeyTonicRoot(SongKeySig)]))
    brush = on == 2 ? QColor(255, 0, 255) : QColor(255, 255, 0);
  p.setPen(!lit && !white ? QColor(Qt::black) : Small() ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white));
  p.setBrush(brush);
  p.drawEllipse(r);
  const int text = MainOptions.GetByte(PianoOpt::PianoKeyText);
  // A stored number of 0 means no text, which is how DrawABigPianoNote leaves the label off mouse
  // notes.
  if (!lit || text == 0 || (text == 1 && BigPianoTrackNum[static_cast<size_t>(n)] == 0) ||
      (text == 2 && BigPianoChannel[static_cast<size_t>(n)] == 0))
    return;
  const int value = text == 1 ? BigPianoTrackNum[static_cast<size_t>(n)] : BigPianoChannel[static_cast<size_t>(n)];
  const int size = FnBigPianoHeight();
  // A keyboard 120 pixels high gives 40 / 10 + 12 = 16 pixel text. The loop shrinks it until a
  // two-character sample fits the key, and stays at 50 percent if none does.
  const int base = size <= 80 ? 12 : (size - 80) / 10 + 12;
  QFont f(QStringLiteral("Liberation Sans"));
  for (int percent : {100, 80, 70, 50}) {
    f.setPixelSize(std::max(base * percent / 100, 1));
    if (QFontMetrics(f).horizontalAdvance("G#") <= r.width()) break;
  }
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, QString::number(value));
}

void TBigSizeablePiano::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (Small()) {
    p.drawImage(0, 0, KeyboardPicture());
    for (int n = 0; n < 128; ++n)
      if (BigPianoNoteOn[static_cast<size_t>(n)]) FillKey(p, n, true);
    // Middle C carries its name while it is not lit.
    const QRect c = NoteRectArray[60];
    if (!c.isNull() && !BigPianoNoteOn[60]) {
      QFont f(QStringLiteral("Arial"));
      f.setPixelSize(12);
      for (int percent : {100, 80, 70, 50}) {
        f.setPixelSize(std::max(12 * percent / 100, 1));
        if (QFontMetrics(f).horizontalAdvance("G#") <= c.width()) break;
      }
      p.setFont(f);
      p.setPen(Qt::black);
      p.drawText(c.translated(1, 0), Qt::AlignCenter, QString::fromStdString(NoteNameWithOctave(60)).remove(QLatin1Char(' ')));
    }
    return;
  }
  const int right = width() - PianoMarginRight;
  p.fillRect(Edges(PianoMarginLeft, 0, right, BigPianoHeight), Qt::white);
  p.setPen(Qt::black);
  for (int n = LowestNote; n <= HighestNote && n <= 127; ++n) {
    const QRect o = OuterNoteRectArray[static_cast<size_t>(n)];
    if (o.isNull()) continue;
    if (IsWhite(n % 12)) {
      p.drawLine(o.left(), 0, o.left(), BigPianoHeight - 1);
      p.drawLine(o.left() - 2, BigPianoHeight - 1, o.left() + 3, BigPianoHeight - 1);
    }
  }
  // Black keys are painted after the lines because each one overlaps the white keys on both sides.
  for (int n = LowestNote; n <= HighestNote && n <= 127; ++n)
    if (!IsWhite(n % 12)) p.fillRect(OuterNoteRectArray[static_cast<size_t>(n)], Qt::black);
  // Middle C carries a grey mark at its top.
  if (LowestNote <= 60 && 60 < HighestNote) {
    const QRect o = OuterNoteRectArray[60];
    p.fillRect(Edges(o.left() + WA(2), 0, o.left() + o.width() / 2, HA(4)), Qt::gray);
  }
  for (int n = 0; n < 128; ++n)
    if (BigPianoNoteOn[static_cast<size_t>(n)]) FillKey(p, n, true);
}

void TBigSizeablePiano::resizeEvent(QResizeEvent*) { InitBigPiano(); }

int TBigSizeablePiano::NoteAtPoint(QPoint pt) const {
  if (pt.x() < PianoMarginLeft) return LowestNote;
  const int top = std::min(HighestNote, 127);
  if (pt.x() > NoteRectArray[static_cast<size_t>(top)].right()) return top;
  // The outer rectangles of black keys lie over parts of the white ones, so a single pass by note
  // number could return the white key underneath.
  for (bool black : {true, false})
    for (int n = LowestNote; n <= top; ++n)
      if (IsWhite(n % 12) != black && OuterNoteRectArray[static_cast<size_t>(n)].contains(pt)) return n;
  return CurrentNote;
}

void TBigSizeablePiano::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  mouseDown_ = true;
  // The drag returns before sounding_ is set, so its release sends no note off.
  if (!Small() && e->position().y() <= 2) {
    dragging_ = true;  // the top edge: a height drag
    return;
  }
  CurrentNote = NoteAtPoint(e->position().toPoint());
  // Kept apart from CurrentNote so that the release ends the very note that was started.
  soundingNote_ = CurrentNote;
  sounding_ = true;
  if (PlayNote) PlayNote(CurrentNote, true);
}

void TBigSizeablePiano::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (dragging_) {
    // The new height keeps 25 pixels up to a third of the start-up height.
    const int n = std::clamp(height() - at.y(), 25, MaxBigPianoHeight());
    // The pointer stays on the edge at the height's limits.
    if (height() - n != at.y()) QCursor::setPos(mapToGlobal(QPoint(at.x(), height() - n)));
    if (n == height()) return;
    // DrawABigPianoNote ignores note offs during a drag, so a key lit before it could otherwise
    // stay lit.
    BigPianoNoteOn.fill(0);
    SetHeight(n);
    if (HeightDragged) HeightDragged(n);
    return;
  }
  if (!mouseDown_) {
    setCursor(!Small() && at.y() <= 2 ? Qt::SizeVerCursor : Qt::ArrowCursor);
    CurrentNote = NoteAtPoint(at);
  }
}

void TBigSizeablePiano::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  mouseDown_ = false;
  if (dragging_) {
    dragging_ = false;
    update();
    if (DragEnded) DragEnded();
    return;
  }
  if (sounding_ && PlayNote) PlayNote(soundingNote_, false);
  sounding_ = false;
}

}  // namespace vx
