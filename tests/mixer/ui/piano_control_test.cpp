// The on-screen keyboard: the key under a point, the width rules, and the
// keys it lights when rendered offscreen (in range, moved by octaves, black
// keys framed, released keys back to the picture).
#include "core/ui/controls/piano_control.h"

#include <QApplication>
#include <QMouseEvent>

#include "tests/core/ui/ui_test_helpers.h"

namespace vx {
namespace {

using PianoTest = test::UiTest;

TEST_F(PianoTest, NoteAtPointFollowsWhiteColumnsAndBlackKeysAbove13) {
  TPIANO p;
  ASSERT_EQ(p.LowestPianoNote, 24);
  struct TCase {
    int x, y, note;
  } cases[] = {
      {0, 20, 24},   {13, 20, 24},  {14, 20, 26},  {13, 5, 25},   {20, 12, 25},  {21, 12, 26},  {23, 0, 27},
      {34, 12, 27},  {35, 5, 28},   {42, 20, 29},  {51, 5, 30},   {62, 5, 30},   {63, 5, 31},   {65, 5, 32},
      {79, 5, 34},   {90, 5, 34},   {91, 5, 35},   {97, 30, 35},  {98, 20, 36},  {98 + 9, 5, 37}, {-5, 20, 24},
  };
  for (const TCase& c : cases) EXPECT_EQ(p.NoteAtPoint(c.x, c.y), c.note) << c.x << "," << c.y;
  p.LowestPianoNote = 120;
  EXPECT_EQ(p.NoteAtPoint(98 * 3, 20), 127) << "clamped";
}

TEST_F(PianoTest, WidthAndHeightRules) {
  TPIANO p;
  EXPECT_EQ(p.width(), 295);
  EXPECT_EQ(p.height(), 26);
  EXPECT_EQ(p.MaxPianoNotes(), p.NoteAtPoint(292, 0));
  p.SetHeight(60);
  EXPECT_EQ(p.height(), 38);
  p.SetWidth(5);
  EXPECT_EQ(p.width(), 20);
  p.SetWidth(800);
  EXPECT_EQ(p.LowestPianoNote, 12);
  p.SetWidth(2000);
  EXPECT_EQ(p.width(), 1078);
  EXPECT_EQ(p.LowestPianoNote, 0);
  p.SetWidth(800);
  EXPECT_EQ(p.LowestPianoNote, 0) << "a narrower width does not raise it again";
  EXPECT_EQ(p.MaxPianoNotes(), p.NoteAtPoint(797, 0));
}

TEST_F(PianoTest, MarkerRectsOfWhiteAndBlackKeys) {
  EXPECT_EQ(TPIANO::MarkerRect(0), QRect(3, 14, 8, 8));
  EXPECT_EQ(TPIANO::MarkerRect(1), QRect(11, 2, 8, 8));
  EXPECT_EQ(TPIANO::MarkerRect(11), QRect(87, 14, 8, 8));
  EXPECT_EQ(TPIANO::MarkerRect(12 + 6), QRect(98 + 53, 2, 8, 8));
}

// What the keyboard shows for the notes it was handed: the marker of each
// sounding key in its colour, out-of-range notes in the out-of-range colour on
// the key an octave (or more) inside, nothing once released or cleared.
TEST_F(PianoTest, RenderedKeyboardLightsExactlyTheSoundingKeys) {
  TPIANO p;
  p.SetHeight(38);
  const auto render = [&p] {
    QImage img(p.size(), QImage::Format_RGB32);
    p.render(&img);
    return img;
  };
  const auto centre = [](int key) { return TPIANO::MarkerRect(key).center(); };
  const QImage blank = render();
  p.CurrentColor = Qt::red;
  p.DrawANote(24 + 4, 100);  // E, a white key
  p.CurrentColor = Qt::blue;
  p.DrawANote(24 + 13, 90);  // C# of the second octave
  p.DrawANote(10, 80);       // below the keys: shown two octaves up (key 34 - 24)
  p.DrawANote(200, 80);      // ignored
  QImage img = render();
  EXPECT_EQ(QColor(img.pixel(centre(4))), QColor(Qt::red));
  EXPECT_EQ(QColor(img.pixel(centre(13))), QColor(Qt::blue));
  EXPECT_EQ(QColor(img.pixel(TPIANO::MarkerRect(13).topLeft())), QColor(Qt::white)) << "a black key's frame";
  EXPECT_EQ(QColor(img.pixel(centre(10))), p.OutOfRangeColor);
  // Every other key looks as on the blank keyboard.
  for (int key = 0; key <= p.MaxPianoNotes() - 24; ++key) {
    if (key == 4 || key == 13 || key == 10) continue;
    EXPECT_EQ(img.pixel(centre(key)), blank.pixel(centre(key))) << "key " << key;
  }
  p.DrawANote(24 + 4, 0);
  img = render();
  EXPECT_EQ(img.pixel(centre(4)), blank.pixel(centre(4)));
  EXPECT_EQ(QColor(img.pixel(centre(13))), QColor(Qt::blue));
  p.ClearNotes();
  EXPECT_EQ(render(), blank);
}

TEST_F(PianoTest, PressAndReleaseKeepTheKeyUnderThePointer) {
  TPIANO p;
  int downs = 0, ups = 0;
  p.OnMouseDown = [&] { ++downs; };
  p.OnMouseUp = [&] { ++ups; };
  const auto mouse = [&p](QEvent::Type t, QPoint at) {
    QMouseEvent e(t, QPointF(at), p.mapToGlobal(QPointF(at)), Qt::LeftButton,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&p, &e);
  };
  mouse(QEvent::MouseButtonPress, QPoint(15, 5));
  EXPECT_EQ(p.LastNoteClicked, 25);
  EXPECT_EQ(downs, 1);
  mouse(QEvent::MouseButtonRelease, QPoint(30, 20));
  EXPECT_EQ(p.LastNoteClicked, 28);
  EXPECT_EQ(ups, 1);
}

}  // namespace
}  // namespace vx
