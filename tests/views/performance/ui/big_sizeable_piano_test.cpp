// The sizeable keyboard: its range by octaves, notes folded into it, keys
// lit in the colour of their class or track as drawn, the key under the
// mouse (black keys first), mouse play, and the height drag's limits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include "settings/main_options.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "views/performance/ui/big_sizeable_piano.h"
#include "views/performance/ui/piano_settings_dialog.h"

namespace vx {
namespace {

class BigPianoTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    MainOptions.SetByte(449, 0);
    MainOptions.SetByte(PianoOpt::PianoOctaves, 5);
    MainOptions.SetByte(PianoOpt::PianoColorsByTrack, 0);
    MainOptions.SetByte(PianoOpt::PianoKeyText, 0);
    MainOptions.SetInt32(PianoOpt::PianoHeight, 80);
    PianoStartupHeight = 600;
  }
  QColor At(TBigSizeablePiano& k, QPoint p) {
    QImage img(k.size(), QImage::Format_RGB32);
    k.render(&img);
    return img.pixelColor(p);
  }
};

TEST_F(BigPianoTest, OctavesSetTheRangeAndNotesFoldIntoIt) {
  TBigSizeablePiano k;
  k.resize(40 + 7 * 210 + 40, 80);
  k.SetOctaves(5);
  EXPECT_EQ(k.LowestNote, 36);
  EXPECT_EQ(k.HighestNote, 95);
  k.SetOctaves(7);
  EXPECT_EQ(k.LowestNote, 24);
  EXPECT_EQ(k.HighestNote, 107);
  struct Case {
    int note, key;
  };
  // 1..11 above the top: one octave lower; 12 above: two; below the bottom
  // likewise up (24 below goes up three octaves).
  for (const Case& c : {Case{108, 96}, Case{118, 106}, Case{119, 95}, Case{23, 35}, Case{0, 36}, Case{60, 60}})
    EXPECT_EQ(k.FoldNote(c.note), c.key) << c.note;
}

TEST_F(BigPianoTest, KeysAreLaidOutAndLitInTheirColours) {
  TBigSizeablePiano k;
  k.resize(40 + 5 * 210 + 40, 160);  // one unit a pixel: octaves 210 wide
  k.SetOctaves(5);
  ASSERT_EQ(k.WidthOfOctave, 210);
  // C 36 is the first white key at the margin; C# 37 straddles its right edge.
  EXPECT_EQ(k.OuterNoteRectArray[36], QRect(40, 0, 30, 160));
  EXPECT_EQ(k.OuterNoteRectArray[37], QRect(40 + 30 - 12, 0, 24, 88));
  EXPECT_EQ(k.NoteAtPoint(QPoint(60, 20)), 37) << "black keys win where they cover the white one";
  EXPECT_EQ(k.NoteAtPoint(QPoint(45, 120)), 36);
  EXPECT_EQ(k.NoteAtPoint(QPoint(5, 50)), 36) << "left of the keys: the lowest";
  EXPECT_EQ(k.NoteAtPoint(QPoint(k.width() - 5, 50)), 95) << "right of them: the highest";
  // A note on channel 1 lights blue, channel 8 red, channel 9 green.
  const QPoint e = k.NoteRectArray[40].center();
  EXPECT_EQ(At(k, e), QColor(Qt::white));
  k.CurrentColor = QColor(0, 0, 255);
  k.DrawABigPianoNote(0x80, 1, 40, 100, 3);
  EXPECT_EQ(At(k, e), QColor(0, 0, 255));
  k.DrawABigPianoNote(0x80, 8, 41, 100, 3);
  EXPECT_EQ(At(k, k.NoteRectArray[41].center()), QColor(255, 0, 0));
  k.DrawABigPianoNote(0x80, 9, 42, 100, 3);
  EXPECT_EQ(At(k, k.NoteRectArray[42].center()), QColor(0, 255, 0));
  // Velocity 0 clears; a status outside note messages does nothing.
  k.DrawABigPianoNote(0x80, 1, 40, 0, 3);
  EXPECT_EQ(At(k, e), QColor(Qt::white));
  k.DrawABigPianoNote(0xB0, 1, 40, 100, 3);
  EXPECT_EQ(k.BigPianoNoteOn[40], 0);
  // Colours by track: track 4 is blue, track 9 red.
  MainOptions.SetByte(PianoOpt::PianoColorsByTrack, 1);
  k.DrawABigPianoNote(0x80, 1, 43, 100, 9);
  EXPECT_EQ(At(k, k.NoteRectArray[43].center()), QColor(255, 0, 0));
  EXPECT_EQ(TBigSizeablePiano::TrackColor(4), QColor(0, 0, 255));
  EXPECT_EQ(TBigSizeablePiano::TrackColor(10), TBigSizeablePiano::TrackColor(1));
  k.ClearBigPianoNotes();
  EXPECT_EQ(At(k, k.NoteRectArray[43].center()), QColor(Qt::white));
}

TEST_F(BigPianoTest, MousePlaysTheKeyAndTheTopEdgeDragsTheHeightWithinItsLimits) {
  TBigSizeablePiano k;
  k.resize(40 + 5 * 210 + 40, 80);
  k.SetHeight(80);
  std::vector<std::pair<int, bool>> played;
  k.PlayNote = [&](int n, bool on) { played.emplace_back(n, on); };
  const auto mouse = [&](QEvent::Type t, QPoint at) {
    QMouseEvent ev(t, QPointF(at), k.mapToGlobal(QPointF(at)), Qt::LeftButton,
                   t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&k, &ev);
  };
  mouse(QEvent::MouseButtonPress, QPoint(45, 70));
  mouse(QEvent::MouseButtonRelease, QPoint(45, 70));
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0], std::make_pair(36, true));
  EXPECT_EQ(played[1], std::make_pair(36, false));
  // The top edge: up by 500 pixels stops at a third of the start-up height,
  // down stops at 25.
  mouse(QEvent::MouseButtonPress, QPoint(300, 1));
  mouse(QEvent::MouseMove, QPoint(300, -500));
  EXPECT_EQ(k.height(), 200);
  mouse(QEvent::MouseMove, QPoint(300, 400));
  EXPECT_EQ(k.height(), 25);
  mouse(QEvent::MouseButtonRelease, QPoint(300, 400));
  EXPECT_EQ(MainOptions.GetInt32(PianoOpt::PianoHeight), 25);
  EXPECT_EQ(played.size(), 2u) << "a height drag plays nothing";
}

}  // namespace
}  // namespace vx
