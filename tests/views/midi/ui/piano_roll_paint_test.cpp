#include "views/midi/ui/piano_roll_paint.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/tempo_map.h"

namespace vx {
namespace {

class PianoRollPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetEventLists();
    Song.TempoVars->PPQ = 120;
    MainOptions.SetSmallInt(MainOpt::BarNumberOffset, 0);
    roll.TrackNumber = 1;
    roll.HorzTickPixelsPerScreen = 400;
    roll.VertNotePixelsPerScreen = 210;
    roll.VertPixelsPerNote = 7;
    roll.VertTopNote = 84;
    roll.TicksPerPixel = 2;
    roll.SetUpNoteDispVars();
  }
  EvPntr AddNote(uint8_t chan, uint8_t pitch, int32_t t, uint16_t dur, bool selected = false) {
    EvRec e{};
    e.EventType = static_cast<uint8_t>(0x90 | chan);
    e.ByteB = pitch;
    e.ByteC = 100;
    e.TimeStamp = t;
    e.Dur = dur;
    SetBitinLong(e.ScoreBits, kPianoRollSelectBit, selected);
    roll.InsertEvt(1, e);
    for (EvPntr p = Song.TrackEventHeads[1]; p; p = p->next)
      if (p->TimeStamp == t && p->ByteB == pitch) return p;
    return nullptr;
  }
  QImage Render(const std::set<const EvRec*>& lit = {}) {
    QImage img(400, 210, QImage::Format_RGB32);
    QPainter p(&img);
    PaintNotesPane(p, roll, img.size(), lit);
    return img;
  }
  TPianoRollCore roll;
};

TEST_F(PianoRollPaint, NoteRectangleSitsAtItsPixelsInItsColour) {
  // Pitch 80 is row 4 (y 28..35); ticks 100..300 at 2 ticks per pixel: x 50..150.
  EvPntr plain = AddNote(0, 80, 100, 200);
  EvPntr sel = AddNote(0, 77, 400, 100, true);  // row 7, x 200..250
  QImage img = Render();
  EXPECT_EQ(img.pixel(100, 31), QColor(159, 159, 159).rgb());  // inside: note grey
  EXPECT_EQ(img.pixel(50, 31), QColor(Qt::black).rgb());       // left frame
  EXPECT_EQ(img.pixel(100, 28), QColor(Qt::black).rgb());      // top frame
  EXPECT_NE(img.pixel(100, 37), QColor(159, 159, 159).rgb());  // below the row: not the note
  EXPECT_EQ(img.pixel(225, 52), QColor(Qt::red).rgb());        // selected
  img = Render({plain, sel});
  EXPECT_EQ(img.pixel(100, 31), QColor(Qt::green).rgb());  // lit while the song plays it
  EXPECT_EQ(img.pixel(225, 52), QColor(Qt::green).rgb());

  // Another channel's notes are hidden in a one-channel view.
  roll.EventViewChannel = 1;
  img = Render();
  EXPECT_NE(img.pixel(100, 31), QColor(159, 159, 159).rgb());
  EXPECT_NE(img.pixel(225, 52), QColor(Qt::red).rgb());
}

TEST_F(PianoRollPaint, LongNoteFromLeftOfTheViewIsDrawnClipped) {
  AddNote(0, 80, 0, 60000);
  roll.SetLeftSideTick(59000);
  QImage img = Render();
  EXPECT_EQ(img.pixel(100, 31), QColor(159, 159, 159).rgb());
  TPianoRollCore::TcursNoteInfo hit;
  hit.CurCursX = 100;
  hit.CurCursY = 31;
  EXPECT_TRUE(roll.IsCursorOverNote(hit));
}

int Differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// Notes two pixels wide or less are drawn merged into blocks per row; the
// picture is the one of drawing every note in list order, filled and framed.
TEST_F(PianoRollPaint, MergedNarrowNotesLookLikeEachNoteDrawnInOrder) {
  uint32_t seed = 11;
  auto rnd = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  std::set<const EvRec*> lit;
  for (int i = 0; i < 3000; ++i) {
    // Mostly one- to three-pixel notes at 40 ticks per pixel, some wide ones among them.
    const auto dur = static_cast<uint16_t>(i % 23 == 0 ? 400 + rnd() % 2000 : rnd() % 100);
    EvPntr e = AddNote(static_cast<uint8_t>(i % 3 == 0), static_cast<uint8_t>(50 + rnd() % 34),
                       static_cast<int32_t>(rnd() % 16000), dur, rnd() % 5 == 0);
    if (e && rnd() % 7 == 0) lit.insert(e);
  }
  // Dense at 40 ticks a pixel, sparse (notes far apart, wide ones) at 2.
  for (double tpp : {40.0, 2.0})
  for (int32_t viewChannel : {-1, 0}) {
    SCOPED_TRACE(tpp);
    roll.TicksPerPixel = tpp;
    roll.SetUpNoteDispVars();
    roll.EventViewChannel = viewChannel;
    const QImage merged = Render(lit);
    // The reference: the background, rows and grid, then every note in list order.
    QImage reference(400, 210, QImage::Format_RGB32);
    {
      QPainter p(&reference);
      const int32_t keepRight = roll.RightSideTick;
      roll.RightSideTick = -1;  // no notes: the background alone
      PaintNotesPane(p, roll, reference.size(), {});
      roll.RightSideTick = keepRight;
      p.setPen(Qt::black);
      for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next) {
        if (!roll.EvFitsViewChannel(*e) || e->TimeStamp > roll.RightSideTick) continue;
        const int y = roll.PitchToVertPos(e->ByteB);
        if (y < 0) continue;
        const QRect r(QPoint(roll.TickToHorzPixel(e->TimeStamp), y),
                      QPoint(roll.TickToHorzPixel(double(e->TimeStamp) + e->Dur), y + roll.VertPixelsPerNote));
        p.fillRect(r, lit.count(e) ? QColor(Qt::green) : TPianoRollCore::IsSelected(*e) ? QColor(Qt::red) : kNoteGrey);
        p.drawRect(r.adjusted(0, 0, -1, -1));
      }
    }
    EXPECT_EQ(Differing(merged, reference), 0) << "view channel " << viewChannel;

    // The lane likewise: three lines a note, each from its value to the zero line.
    roll.CtrlBot = 100;
    roll.CtrlRight = 400;
    QImage lane(400, 100, QImage::Format_RGB32), laneReference(400, 100, QImage::Format_RGB32);
    {
      QPainter p(&lane);
      PaintCtrlLane(p, roll, lane.size());
    }
    {
      QPainter p(&laneReference);
      const int32_t keepRight = roll.RightSideTick;
      roll.RightSideTick = -1;  // no notes: the background, guide lines and grid alone
      PaintCtrlLane(p, roll, laneReference.size());
      roll.RightSideTick = keepRight;
      for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next) {
        if (!roll.EvFitsViewChannel(*e) || e->TimeStamp > roll.RightSideTick) continue;
        const int x = roll.TickToHorzPixel(e->TimeStamp), y = roll.VelocityToVert(e->ByteC);
        p.setPen(Qt::black);
        p.drawLine(x - 1, y, x - 1, 100);
        p.drawLine(x + 1, y, x + 1, 100);
        p.setPen(TPianoRollCore::IsSelected(*e) ? QColor(Qt::red) : QColor(Qt::black));
        p.drawLine(x, y, x, 100);
      }
    }
    EXPECT_EQ(Differing(lane, laneReference), 0) << "lane, view channel " << viewChannel;
  }
}

// Zoomed out past the beat lines, neighbouring bar lines are filled as one
// block: the grid is the one of drawing each bar line.
TEST_F(PianoRollPaint, BarLinesAloneLookLikeEachLineDrawn) {
  for (double tpp : {9.0, 30.0, 200.0}) {
    roll.TicksPerPixel = tpp;
    roll.SetUpNoteDispVars();
    for (TGridPane pane : {TGridPane::Notes, TGridPane::NoteRuler}) {
      QImage grid(400, 60, QImage::Format_RGB32), reference(400, 60, QImage::Format_RGB32);
      grid.fill(Qt::white);
      reference.fill(Qt::white);
      {
        QPainter p(&grid);
        PaintGrid(p, roll, grid.size(), pane);
      }
      QPainter p(&reference);
      p.setPen(Qt::black);
      for (int32_t t = 0; roll.TickToHorzPixel(t) < 400; t += 480)
        p.drawLine(roll.TickToHorzPixel(t), pane == TGridPane::Notes ? 0 : 1, roll.TickToHorzPixel(t), 59);
      p.end();
      EXPECT_EQ(Differing(grid, reference), 0) << tpp;
    }
  }
}

// Columns of x where a grid line of colour c crosses row y of an empty note pane.
std::vector<int> LinesOf(const QImage& img, int y, QColor c) {
  std::vector<int> xs;
  for (int x = 0; x < img.width(); ++x)
    if (img.pixel(x, y) == c.rgb()) xs.push_back(x);
  return xs;
}

TEST_F(PianoRollPaint, StraightAndTripletGrid) {
  // 120 PPQ, 1 tick per pixel: a beat is 120 px.
  roll.TicksPerPixel = 1;
  roll.SetUpNoteDispVars();
  const int y = 3;  // a white-key row (pitch 84)
  QImage img = Render();
  EXPECT_EQ(LinesOf(img, y, Qt::black), (std::vector<int>{0}));
  EXPECT_EQ(LinesOf(img, y, QColor(159, 159, 159)), (std::vector<int>{60, 180, 300}));
  EXPECT_EQ(LinesOf(img, y, QColor(127, 127, 127)), (std::vector<int>{120, 240, 360}));
  EXPECT_EQ(LinesOf(img, y, QColor(191, 191, 191)), (std::vector<int>{30, 90, 150, 210, 270, 330, 390}));
  roll.SetSnapIndex(12);  // eighth triplets: beats in three
  img = Render();
  EXPECT_EQ(LinesOf(img, y, QColor(159, 159, 159)), (std::vector<int>{40, 80, 160, 200, 280, 320}));
  EXPECT_EQ(LinesOf(img, y, QColor(127, 127, 127)), (std::vector<int>{120, 240, 360}));
}

}  // namespace
}  // namespace vx
